#include "driver/entry.hpp"
#include "driver/files.hpp"

int main(int argc, char** argv) {
    zorvanel::prepare_standard_streams();
    return zorvanel_main(argc, argv);
}
