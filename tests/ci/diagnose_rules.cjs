// Applies the verdict table of packaging/diagnose-rules.ps1 to recorded command outputs, as its
// Get-DiagnoseVerdict does (first rule of the check whose expression matches, multi-line, groups
// put in for {1}, {2}...; no match is a FAIL), and checks each case's verdict and line. Every rule
// must be the one that decides at least one case. What this proves: the table gives these
// verdicts for these outputs; not that diagnose.ps1 records the outputs as the cases do, which
// only a Windows machine shows. With DIAGNOSE.ps1 and the selection classifier's header, also
// that the checks diagnose.ps1 asks the table for are the table's, and that the selection limit
// it names is the DLL's.
// Usage: node diagnose_rules.cjs RULES.ps1 CASES.txt [DIAGNOSE.ps1 SELECTION_CLASSIFIER.h]
//   CASES.txt: blocks of "=== CHECK | VERDICT | TEXT THE LINE HOLDS" and the recorded output.
"use strict";
const fs = require("node:fs");

const [rulesFile, casesFile, diagnoseFile, classifierFile] = process.argv.slice(2);
const script = fs.readFileSync(rulesFile, "utf8").split(/\r?\n/);
const begin = script.indexOf("$diagnoseRules = @'");
const end = script.indexOf("'@", begin + 1);
if (begin < 0 || end < 0) {
    console.log(`FAIL: no $diagnoseRules here-string in ${rulesFile}`);
    process.exit(1);
}
let failed = false;
const fail = (text) => {
    console.log(`FAIL: ${text}`);
    failed = true;
};
const rules = [];
for (const line of script.slice(begin + 1, end)) {
    const fields = line.split("\t");
    if (fields.length !== 4 || !["PASS", "FAIL", "NOTE", "SKIP"].includes(fields[1])) {
        fail(`not a rule: ${line}`);
        continue;
    }
    rules.push({ check: fields[0], verdict: fields[1], pattern: new RegExp(fields[2], "m"),
                 detail: fields[3], used: 0 });
}

function verdict(check, observed) {
    for (const rule of rules) {
        if (rule.check !== check) continue;
        const match = rule.pattern.exec(observed);
        if (!match) continue;
        rule.used++;
        let detail = rule.detail;
        for (let group = match.length - 1; group >= 1; group--) {
            detail = detail.split(`{${group}}`).join(match[group] ?? "");
        }
        return { result: rule.verdict, detail };
    }
    return { result: "FAIL", detail: "no rule for what was observed" };
}

const cases = [];
for (const line of fs.readFileSync(casesFile, "utf8").split(/\r?\n/)) {
    const header = /^=== (.+?) \| (PASS|FAIL|NOTE|SKIP) \| (.+)$/.exec(line);
    if (header) {
        cases.push({ check: header[1], result: header[2], holds: header[3], lines: [] });
    } else if (cases.length > 0) {
        cases[cases.length - 1].lines.push(line);
    } else if (line.trim() && !line.startsWith("#")) {
        fail(`text before the first case: ${line}`);
    }
}
for (const one of cases) {
    const got = verdict(one.check, one.lines.join("\n").replace(/\n+$/, "") + "\n");
    const name = `${one.check} | ${one.result} | ${one.holds}`;
    if (got.result !== one.result || !got.detail.includes(one.holds)) {
        fail(`${name}: got ${got.result} "${got.detail}"`);
    }
}
for (const rule of rules) {
    if (rule.used === 0) fail(`no case is decided by the rule ${rule.check} ${rule.verdict} /${rule.pattern.source}/`);
}
if (diagnoseFile) {
    const diagnose = fs.readFileSync(diagnoseFile, "utf8");
    const asked = new Set([...diagnose.matchAll(/Write-Verdict '([^']+)'/g)].map((m) => m[1]));
    const table = new Set(rules.map((rule) => rule.check));
    for (const check of asked) if (!table.has(check)) fail(`diagnose.ps1 asks for '${check}', which the table lacks`);
    for (const check of table) if (!asked.has(check)) fail(`the table's '${check}' is never asked for by diagnose.ps1`);
    const limit = /kMaxSelectionItems = (\d+);/.exec(fs.readFileSync(classifierFile, "utf8"));
    if (!limit || !diagnose.includes(`'more than ${limit[1]} items selected'`)) {
        fail(`diagnose.ps1 does not name the DLL's selection limit, ${limit ? limit[1] : "(not found)"} items`);
    }
}
if (!failed) console.log(`ok: ${cases.length} recorded outputs get their verdicts from ${rules.length} rules, each rule deciding one at least`);
process.exit(failed ? 1 : 0);
