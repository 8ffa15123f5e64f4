// Reads the benchmark table on standard input and prints the verdict lines for a user.
#include "table_rows.h"
#include "user_verdict.h"

#include <iostream>

int main()
{
    for (const std::string& line : bench::UserVerdictLines(bench::ReadTableRows(std::cin))) {
        std::cout << line << '\n';
    }
    return 0;
}
