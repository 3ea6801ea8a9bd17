// vzctl: look into and drive a station (see vzctl --help).
#include "app.h"

int main(int argc, char** argv) {
  return vzctl::run(argc, argv);
}
