# Included by the checks' fault tables, whose rows read NAME|CHANGE|WHAT THE CHECK REPORTS.

# Sets `case`, `change` and `expected` from a row, and `work` to an empty folder for the case
# under WORK_DIR.
macro(begin_fault_case row)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 case)
    list(GET fields 1 change)
    list(GET fields 2 expected)
    set(work ${WORK_DIR}/${case})
    file(REMOVE_RECURSE ${work})
endmacro()

# Judges one case, in which the check must have failed and printed `expected` on a "FAIL: " line.
# Sets `failed` in the caller when it did not.
#   expect_refusal(CASE EXPECTED RESULT OUTPUT)
function(expect_refusal case expected result output)
    string(FIND "${output}" "FAIL: " at_fail)
    string(FIND "${output}" "${expected}" at)
    if(result EQUAL 0 OR at_fail LESS 0 OR at LESS 0)
        message("FAIL: ${case}: the check did not report '${expected}':\n${output}")
        set(failed TRUE PARENT_SCOPE)
    else()
        message("ok: ${case}: ${expected}")
    endif()
endfunction()
