/* The floor a conversion is measured against: the same reads and writes as
 * zorvanel with no conversion in between. It checks that the output can be
 * replaced (stat and access, no file made), reads the bitmap headers and
 * pixels, writes a prompt and reads one line of standard input, then writes
 * a 2,396-byte file under a temporary name, gives it its mode, flushes it
 * to disk, renames it, flushes the directory and prints the success line.
 * Usage: floor file.bmp name.8xp */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv) {
    static unsigned char headers[54], pixels[18432], file[2396];
    char temporary[64];
    struct stat status;
    FILE *in;
    int c, fd, directory;

    if (argc < 3 || (in = fopen(argv[1], "rb")) == NULL) {
        return 1;
    }
    if ((stat(argv[2], &status) != 0 && access(".", W_OK | X_OK) != 0)) {
        return 1;
    }
    if (fread(headers, 1, sizeof headers, in) != sizeof headers ||
        fread(pixels, 1, sizeof pixels, in) != sizeof pixels) {
        return 1;
    }
    fclose(in);
    fputs("Name to display in Zorvanel Viewer (maximum 32 characters and 92 pixels): ", stdout);
    fflush(stdout);
    while ((c = getc(stdin)) != '\n' && c != EOF) {
    }
    memcpy(file, pixels, sizeof file);
    snprintf(temporary, sizeof temporary, ".%s.XXXXXX", argv[2]);
    if ((fd = mkstemp(temporary)) < 0 || write(fd, file, sizeof file) != sizeof file ||
        fchmod(fd, 0644) != 0 || fsync(fd) != 0 || close(fd) != 0 ||
        rename(temporary, argv[2]) != 0) {
        return 1;
    }
    if ((directory = open(".", O_RDONLY)) >= 0) {
        fsync(directory);
        close(directory);
    }
    printf("\"%s\" has been successfully created\n", argv[2]);
    fflush(stdout);
    return 0;
}
