/* veltrano-floor: the read-and-write floor of a conversion, for benchmarks only.
 * It reads FILE.mid whole in 64 KiB blocks (summing the bytes, so the reads cannot be
 * skipped) and writes NOTES record lines of 37 bytes to OUT through one 64 KiB buffer,
 * between the track line and the closing record. It does not parse the MIDI file:
 * the note count is given by the caller (run_bench.sh takes it from the converter's
 * own RES_FILE.TXT), and each line's time field holds the line number.
 * With --bytes it writes BYTES bytes instead, in lines of 100 (the floor of the event
 * listing, which writes that many).
 *   usage: veltrano-floor FILE.mid NOTES OUT
 *          veltrano-floor --bytes FILE.mid BYTES OUT */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBufferSize = 64 * 1024, kLineLength = 37 };

static char buffer[kBufferSize];
static size_t used;

static int flush_to(int fd) {
    size_t done = 0;
    while (done < used) {
        ssize_t n = write(fd, buffer + done, used - done);
        if (n < 0) return 0;
        done += (size_t)n;
    }
    used = 0;
    return 1;
}

static int append(int fd, const char* line, size_t size) {
    if (used + size > kBufferSize && !flush_to(fd)) return 0;
    memcpy(buffer + used, line, size);
    used += size;
    return 1;
}

int main(int argc, char** argv) {
    const int bytes_mode = argc == 5 && strcmp(argv[1], "--bytes") == 0;
    if (bytes_mode) {
        ++argv;
        --argc;
    }
    if (argc != 4) {
        fputs("usage: veltrano-floor [--bytes] FILE.mid NOTES|BYTES OUT\n", stderr);
        return 64;
    }
    int in = open(argv[1], O_RDONLY);
    if (in < 0) {
        perror(argv[1]);
        return 66;
    }
    unsigned sum = 0;
    ssize_t got;
    while ((got = read(in, buffer, kBufferSize)) > 0) {
        for (ssize_t i = 0; i < got; ++i)
            sum += (unsigned char)buffer[i];
    }
    close(in);

    long long notes = atoll(argv[2]);
    int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) {
        perror(argv[3]);
        return 73;
    }
    if (bytes_mode) {
        char text[100];
        memset(text, ' ', sizeof text);
        memcpy(text + sizeof text - 2, "\r\n", 2);
        long long left = notes;
        int ok = 1;
        for (long long i = 0; ok && left > 0; ++i) {
            const size_t size = left < (long long)sizeof text ? (size_t)left : sizeof text;
            text[0] = (char)('0' + (sum + i) % 10);
            ok = append(out, text, size);
            left -= (long long)size;
        }
        if (!(ok && flush_to(out)) || close(out) != 0) {
            perror(argv[3]);
            return 73;
        }
        return 0;
    }
    char line[kLineLength + 1] = "        LDATA WORD 00000 , BYTE 000\r\n";
    int ok = append(out, "TRACK_n:\r\n", 10);
    for (long long i = 0; ok && i < notes; ++i) {
        long long tens = i % 100000;
        for (int d = 23; d >= 19; --d) {
            line[d] = (char)('0' + tens % 10);
            tens /= 10;
        }
        line[34] = (char)('0' + (sum + i) % 10); /* keeps the sum alive */
        ok = append(out, line, kLineLength);
    }
    ok = ok && append(out, "        LDATA WORD 00000 , BYTE 000\r\n", kLineLength) && flush_to(out);
    if (close(out) != 0 || !ok) {
        perror(argv[3]);
        return 73;
    }
    return 0;
}
