// Placeholder generator entry until the archive packer lands: writes an empty digest
// source so the game links.
#include <cstdio>
#include <cstring>
int main(int argc, char** argv) {
  const char* digest_src = nullptr;
  const char* archive = nullptr;
  for (int i = 1; i + 1 < argc; i++) {
    if (!strcmp(argv[i], "--digest-source")) digest_src = argv[i + 1];
    if (!strcmp(argv[i], "--archive")) archive = argv[i + 1];
  }
  if (!digest_src || !archive) return 1;
  FILE* a = fopen(archive, "wb");
  if (!a || fclose(a) != 0) return 1;
  FILE* f = fopen(digest_src, "w");
  if (!f) return 1;
  fputs("extern const char kv_expected_data_digest[] = \"\";\n", f);
  return fclose(f) == 0 ? 0 : 1;
}
