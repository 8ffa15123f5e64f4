// Writes shell requests as a second process would: `request_writer <writer> <count>` writes
// `count` requests whose paths name the writer, under the temporary directory it inherits.
// Exits with 0 when every write succeeded.
#include "handoff/shell_request_store.h"
#include "reliability/request_text.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        return 2;
    }
    const std::string writer = argv[1];
    const int count = std::atoi(argv[2]);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        std::wstring path;
        if (FAILED(WriteShellRequest(kTools[0], reliability::WriterSelection(writer, i), &path))) {
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
