// Program entry. The synchronization engine and the main window are not built yet: until
// then the program says so and ends.
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::fprintf(stderr,
               "QIRO Synchronizer: the main window and the synchronization engine are not built yet.\n"
               "Only the database layer and its tests exist so far (run scripts/test).\n");
  return 0;
}
