// A dialogue over bytes in memory: the answers come from a string, and what
// is written to standard output and standard error is kept.
#pragma once

#include <cstddef>
#include <string>

#include "calcfile/display_name.hpp"

namespace zorvanel::test {

struct MemoryConsole {
    std::string input;
    std::size_t read = 0; // bytes of the input taken so far
    bool fails = false;   // reading fails once the input is used up
    std::string out;
    std::string err;
};

inline Dialogue dialogue_over(MemoryConsole& console) {
    return Dialogue{[](void* context) {
                        MemoryConsole& c = *static_cast<MemoryConsole*>(context);
                        if (c.read < c.input.size()) {
                            return static_cast<int>(static_cast<unsigned char>(c.input[c.read++]));
                        }
                        return c.fails ? kInputError : kEndOfInput;
                    },
                    [](void* context, const char* bytes, std::size_t size) {
                        static_cast<MemoryConsole*>(context)->out.append(bytes, size);
                    },
                    [](void* context, const char* bytes, std::size_t size) {
                        static_cast<MemoryConsole*>(context)->err.append(bytes, size);
                    },
                    &console};
}

} // namespace zorvanel::test
