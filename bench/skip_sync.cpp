// skip_sync: a preload library for the benchmark's diagnostic rows. It turns fsync and
// fdatasync into no-ops, so that a run shows what the program costs without waiting for the
// disk. Never used by the program or its tests.
//
//   LD_PRELOAD=<build>/bench/libskip_sync.so kesta -ba DATA.TXT BIOS.BIN

extern "C" {

int fsync(int) { return 0; }
int fdatasync(int) { return 0; }

}
