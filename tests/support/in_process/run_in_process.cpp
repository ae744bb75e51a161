// A whole run of diskregen inside the test process, on the test double.
#include "double/host_double.h"
#include "driver/driver.h"
#include "platform/common/exit_unwind.h"

RunResult run_in_process(const std::vector<std::string>& args, RunState* rs) {
    std::unique_ptr<RunState> own;
    if (rs == nullptr) {
        own = std::make_unique<RunState>();
        rs = own.get();
    }
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    try {
        run_diskregen(*rs, static_cast<int>(copies.size()), argv.data());
    } catch (const HostExit& e) {
        return RunResult{e.code, dbl::output()};
    }
    return RunResult{-1, dbl::output()};  // unreachable: every run ends in terminate_run
}
