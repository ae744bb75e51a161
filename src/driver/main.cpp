// diskregen: re-creates a distribution diskette from the image it carries.
#include "driver/driver.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    host_guard_standard_descriptors();
    host_arguments(&argc, &argv);
    // Zero-filled for the whole run; too large for the stack.
    static RunState rs{};
    run_diskregen(rs, argc, argv);
}
