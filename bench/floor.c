/* The floor a conversion is measured against: the same reads and writes as
 * zorvanel (bitmap headers and pixels in, a prompt and one line of standard
 * input, a 2,396-byte file written under a temporary name, flushed to disk
 * and renamed, the success line out) with no conversion in between.
 * Usage: floor file.bmp name.8xp */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
    static unsigned char headers[54], pixels[18432], file[2396];
    char temporary[64];
    FILE *in, *out;
    int c, fd;

    if (argc < 3 || (in = fopen(argv[1], "rb")) == NULL) {
        return 1;
    }
    snprintf(temporary, sizeof temporary, ".%s.XXXXXX", argv[2]);
    if ((fd = mkstemp(temporary)) < 0 || (out = fdopen(fd, "wb")) == NULL) {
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
    if (fwrite(file, 1, sizeof file, out) != sizeof file || fflush(out) != 0 ||
        fsync(fileno(out)) != 0 || fclose(out) != 0 || rename(temporary, argv[2]) != 0) {
        return 1;
    }
    printf("\"%s\" has been successfully created\n", argv[2]);
    fflush(stdout);
    return 0;
}
