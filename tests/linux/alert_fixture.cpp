// Calls the Linux alert with the given text:  alert_fixture <text>
#include "alert.h"

int main(int argc, char **argv) {
  if (argc < 2)
    return 2;
  tovmere::alert(argv[1]);
  return 0;
}
