// Prints zorvanel-prepare's options as its option table gives them, one a
// line: the name, the default (the value of PrepareOptions{}) and what it
// takes ("a, b or c"), between tabs. tests/check_texts.py holds the texts
// to it.
#include <cstdio>

#include "shaping/options.hpp"

int main() {
    for (const char* name : {"dither", "fit", "gravity", "background", "contrast", "gamma"}) {
        char number[32];
        char takes[256];
        const char* value =
            zorvanel::prepare_option_value(name, zorvanel::PrepareOptions{}, number, sizeof number);
        if (value == nullptr || !zorvanel::describe_prepare_option(name, takes, sizeof takes)) {
            return 1;
        }
        std::printf("%s\t%s\t%s\n", name, value, takes);
    }
    return 0;
}
