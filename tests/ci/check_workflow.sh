#!/bin/sh
# What the workflow schema does not say about a workflow in .github/workflows/: every action is
# pinned to a full commit with its release in a comment, only GitHub's own actions are used, and
# every upload runs also when an earlier step failed (a failed run must leave its logs), except
# when the run was cancelled; and no job on windows-11-arm runs a step with bash, where such
# steps have been seen to print nothing and pass (.github/scripts/run-sh.ps1 runs them there).
# Usage: check_workflow.sh WORKFLOW
set -u
workflow=$1
awk '
BEGIN {
    # A full commit: 40 hexadecimal digits (spelled out, for awks without interval expressions).
    sha = ""
    for (i = 0; i < 40; i++) sha = sha "[0-9a-f]"
    pinned = "uses: [A-Za-z0-9_.-]+/[A-Za-z0-9_.-]+@" sha " # v[0-9]+(\\.[0-9]+)*$"
}
function finish_job() {
    if (job_runner ~ /windows-11-arm/ && job_bash != "") {
        print "FAIL: job " job_name " runs on windows-11-arm with bash (line " job_bash ")"
        failed = 1
    }
    job_name = ""; job_runner = ""; job_bash = ""
}
/^  [A-Za-z0-9_-]+:[ \t]*$/ && in_jobs { finish_job(); job_name = $1; sub(/:$/, "", job_name) }
/^jobs:/ { in_jobs = 1 }
in_jobs && /^ +runs-on:/ { job_runner = $0 }
in_jobs && /^ +shell: *bash/ && job_bash == "" { job_bash = NR }
function finish() {
    if (step ~ /uses: actions\/upload-artifact@/ && step !~ /if: \$\{\{ !cancelled\(\) \}\}/) {
        print "FAIL: an upload that is skipped after a failed step (line " start ")"
        failed = 1
    }
    step = ""
}
/^ *- (name|uses|run):/ { finish(); start = NR }
{ step = step "\n" $0 }
/uses:/ {
    uses++
    if ($0 !~ pinned) {
        print "FAIL: line " NR " is not pinned to a commit with its release: " $0
        failed = 1
    } else if ($0 !~ /uses: actions\//) {
        print "FAIL: line " NR " uses an action from outside GitHub: " $0
        failed = 1
    }
}
/upload-artifact@/ { uploads++ }
END {
    finish()
    finish_job()
    if (uses == 0 || uploads == 0) {
        print "FAIL: no actions or no uploads found in the workflow"
        failed = 1
    }
    if (!failed) print "ok: " uses " actions pinned, " uploads " uploads also after a failed step"
    exit failed
}' "$workflow"
