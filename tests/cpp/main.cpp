// The test program's entry point: Google Test's own options, and --plan=NAME
// (default, counters, plain or narrow; see every_plan() in helpers.h), the
// way of walking and crediting that the estimator's tests take.  The build
// registers every estimator test once per plan, so that each way meets every
// fixture.
#include <cstring>
#include <iostream>

#include "helpers.h"

plan test_plan;

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Google Test has taken its own options out; what is left must be ours.
    for (int i = 1; i < argc; ++i) {
        char const* const option = "--plan=";
        bool known = false;
        if (std::strncmp(argv[i], option, std::strlen(option)) == 0) {
            char const* const name = argv[i] + std::strlen(option);
            for (named_plan const& p : every_plan()) {
                if (std::strcmp(p.name, name) == 0) {
                    test_plan = p.how;
                    known = true;
                }
            }
        }
        if (!known) {
            std::cerr << argv[0] << ": unknown argument '" << argv[i]
                      << "'; expected --plan=default, counters, plain or narrow\n";
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
