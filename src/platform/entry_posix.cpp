/*
 * Fills any closed standard descriptor before the program's body can open files.
 */
#include "platform/entry.hpp"
#include "platform/streams.hpp"

int main(int argc, char** argv) {
    zorvanel::prepare_standard_streams();
    return zorvanel_main(argc, argv);
}
