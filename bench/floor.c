/* The floor of the start-up figure: a program that does nothing but write
 * the first screen it is given (the bytes captured from ze) in one write()
 * and then wait to be killed, so that the difference between the two shows
 * what ze's own start costs.
 *   ze_floor FILE
 */
#include <fcntl.h>
#include <unistd.h>

static char screen[1 << 16];

int main(int argc, char** argv) {
  size_t size = 0;
  int fd;
  if (argc != 2) return 2;
  fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  for (;;) {
    ssize_t n = read(fd, screen + size, sizeof screen - size);
    if (n <= 0) break;
    size += (size_t)n;
  }
  close(fd);
  if (write(STDOUT_FILENO, screen, size) != (ssize_t)size) return 1;
  for (;;) pause();
}
