// Track saving and POV-Ray export: editor_save writes every file the editor edits
// back into the track folder through the track writers and edinfo_write; pov_export
// writes "track.pov", the statues' meshes, unions of statues and billboards and the
// ground height field as #declare statements for a scene the user writes. Called by
// the Save button and the 's' and 'p' keys.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/editor_state.h"
#include "files/stream.h"
#include "render/mesh.h"
#include "render/texture.h"
#include "track/safe_write.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "track/track_objects.h"

// Both jobs here gather many small writes into one verdict that ends in the editor's status line.
// The save runs each writer while its result table is being built, then turns the table into a
// single message. The export streams into a safe_write, whose ok flag and close decide the result,
// and the wrapper that calls it words the status. Inside the export, names tie the parts together:
// a mesh declared under the identifier made from its model name is referred to later through the
// same function, so both spellings must come from the same string.
int editor_save() {
  editor_state_t& e = editor_state;
  // In the order they are written; every writer runs whatever the others did.
  const struct {
    const char* name;
    int ok;
  } files[] = {
      {"billboards", save_billboards()},
      {"timing_gates", save_timing_gates()},
      {"terrain", e.terrain ? terrain_save(e.terrain) : 1},
      {"statues", save_statues()},
      {"edinfo", edinfo_write()},
  };
  // Doubles as the separator test: the first failed name gets no comma, later ones do. With all
  // five failing the text is 63 characters, so it fits the 96-byte buffer; a longer list would be
  // cut, not overrun.
  int failed = 0;
  snprintf(e.status_buffer, sizeof e.status_buffer, "Save failed:");
  for (const auto& f : files) {
    if (f.ok) continue;
    size_t n = strlen(e.status_buffer);
    snprintf(e.status_buffer + n, sizeof e.status_buffer - n, "%s %s", failed ? "," : "", f.name);
    failed++;
  }
  // The status keeps only a pointer, so the message is built in the state record, which outlives
  // this call, and not in a local array.
  if (failed) e.editor_status = e.status_buffer;
  else editor_set_status("Saved!");
  return !failed;
}

int editor_export() {
  int ok = pov_export();
  editor_set_status(ok ? "Pov!" : "Export failed: track.pov");
  return ok;
}

// Keeps the last path component without its extension and turns other characters into underscores.
// The slash itself is kept as the first character, so "@trk/oak-1.png" gives "_oak_1", while
// "12ft.png", having no slash, gives "_12ft". A null or empty name writes nothing.
void pov_identifier(stream* s, const char* name) {
  if (!name) return;
  if (*name == '@') name++;
  const char* start = strrchr(name, '/');
  if (!start) start = name;
  // Searched from the last slash on, so a dot in a folder name does not cut the name short.
  const char* end = strrchr(start, '.');
  if (!end) end = start + strlen(start);
  if (start < end && isdigit((unsigned char)*start)) stream_putc(s, '_');
  for (const char* p = start; p < end; p++) stream_putc(s, isalnum((unsigned char)*p) ? *p : '_');
}

// Positions, normals and texture coordinates run parallel, one entry per vertex, so the single
// face_indices list serves all three. Each list opens with its count and has a comma after every
// entry but the last.
void write_pov_mesh2(const model* m, stream* s) {
  int V = m->vertex_count, T = m->triangle_count;
  stream_printf(s, "mesh2 {\n");
  stream_printf(s, "\tvertex_vectors {\n\t\t%d\n", V);
  for (int v = 0; v < V; v++)
    stream_printf(s, "\t\t<%f,%f,%f>%s\n", m->positions[3 * v], m->positions[3 * v + 1], m->positions[3 * v + 2],
                  v + 1 < V ? "," : "");
  stream_printf(s, "\t}\n");
  stream_printf(s, "\tnormal_vectors {\n\t\t%d\n", V);
  for (int v = 0; v < V; v++)
    stream_printf(s, "\t\t<%f,%f,%f>%s\n", m->normals[3 * v], m->normals[3 * v + 1], m->normals[3 * v + 2],
                  v + 1 < V ? "," : "");
  stream_printf(s, "\t}\n");
  stream_printf(s, "\tuv_vectors {\n\t\t%d\n", V);
  for (int v = 0; v < V; v++)
    stream_printf(s, "\t\t<%f,%f>%s\n", m->texcoords[2 * v], m->texcoords[2 * v + 1], v + 1 < V ? "," : "");
  stream_printf(s, "\t}\n");
  stream_printf(s, "\tface_indices {\n\t\t%d\n", T);
  for (int k = 0; k < T; k++)
    stream_printf(s, "\t\t<%d,%d,%d>%s\n", m->triangles[3 * k], m->triangles[3 * k + 1], m->triangles[3 * k + 2],
                  k + 1 < T ? "," : "");
  stream_printf(s, "\t}\n");
  stream_printf(s, "}\n");
}

// Null means the statue has no mesh to export; both statue loops skip it on that, so no object
// refers to an undeclared mesh.
static const char* statue_model_name(const statue* st) {
  if (!st->mesh) return nullptr;
  if (st->model_file) return st->model_file;
  return model_name(st->mesh);
}

// The loaded texture's name wins when it is not empty, else the stored file name is used. That one
// may be null or empty too, so the caller tests for both.
static const char* statue_texture_name(const statue* st) {
  if (st->texture) {
    const char* n = texture_name(st->texture);
    if (n && *n) return n;
  }
  return st->texture_file;
}

static const char* billboard_texture_name(const billboard* b) {
  if (b->texture) {
    const char* n = texture_name(b->texture);
    if (n && *n) return n;
  }
  return b->texture_file;
}

// printf into the export file; a failed write marks it so that the old file stays.
__attribute__((format(printf, 2, 3))) static void pov_printf(safe_write* f, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text needs: 1023 characters fit beside the terminator,
  // 1024 do not. Cut text would break the scene's syntax, so nothing is written and the export is
  // marked failed.
  if (n < 0 || n >= (int)sizeof buffer) {
    f->ok = 0;
    return;
  }
  safe_write_bytes(f, buffer, (size_t)n);
}

int pov_export() {
  char name[track_name_size + 32];
  snprintf(name, sizeof name, "@%s/track.pov", track.folder);
  safe_write f;
  if (!safe_write_open(&f, name)) return 0;  // the status says so; no console line
  if (statue_count > 0) {
    // Lets each model be declared once. With models A, B, A, the first pass marks the third statue
    // as covered, and its turn is then skipped.
    std::vector<char> covered((size_t)statue_count, 0);
    for (int k = 0; k < statue_count; k++) {
      const char* mn = statue_model_name(&statues[k]);
      if (covered[k] || !mn) continue;
      for (int o = k + 1; o < statue_count; o++) {
        const char* other = statue_model_name(&statues[o]);
        if (other && strcmp(other, mn) == 0) covered[o] = 1;
      }
      pov_printf(&f, "#declare ");
      pov_identifier(f.s, mn);
      pov_printf(&f, " = ");
      write_pov_mesh2(statues[k].mesh, f.s);
    }
    pov_printf(&f, "#declare statues = union {\n");
    for (int k = 0; k < statue_count; k++) {
      const statue* st = &statues[k];
      const char* mn = statue_model_name(st);
      if (!mn) continue;
      pov_printf(&f, "\tobject {\n\t\t");
      pov_identifier(f.s, mn);
      pov_printf(&f, "\n");
      const char* tn = statue_texture_name(st);
      if (tn && *tn) {
        size_t n = strlen(tn);
        // The length test keeps tn + n - 4 inside the string; names without the .ppm ending are
        // declared as png.
        const char* type = n >= 5 && strcmp(tn + n - 4, ".ppm") == 0 ? "ppm" : "png";
        pov_printf(&f, "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale <1,-1,1> }\n", type,
                      tn[0] == '@' ? tn + 1 : tn);
      }
      const float* o = st->orientation;
      // Written transposed because POV-Ray multiplies row vectors: the new x becomes o[0]*x +
      // o[1]*y + o[2]*z. The position follows as a separate translate, since turning after moving
      // would swing the statue around the origin.
      pov_printf(&f, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", o[0], o[3], o[6], o[1], o[4], o[7], o[2], o[5],
                    o[8]);
      pov_printf(&f, "\t\ttranslate <%f,%f,%f>\n", st->x, st->y, st->z);
      pov_printf(&f, "\t}\n");
    }
    pov_printf(&f, "}\n");
  }
  pov_printf(&f, "#declare billboards = union {\n");
  for (int k = 0; k < billboard_count; k++) {
    const billboard* b = &billboards[k];
    const char* tn = billboard_texture_name(b);
    if (!tn || !*tn) continue;
    pov_printf(&f, "object {\n\t");
    pov_identifier(f.s, tn);
    // Written as a macro call, such as _oak(), so the user's scene must define a macro of that
    // name before it includes this file.
    pov_printf(&f, "()\n\ttranslate <%f,%f,%f>\n", b->x, b->y, b->z);
    pov_printf(&f, "}\n");
  }
  pov_printf(&f, "}\n");
  const terrain* t = editor_state.terrain;
  float world = t ? t->world_size : 0.0f;
  float lo = t ? t->min_height : 0.0f, hi = t ? t->max_height : 0.0f;
  pov_printf(&f, "#declare ground = ");
  pov_printf(&f, "height_field {\n\tpng \"terrain.png\"\n");
  // The first scale and translate turn z into 1 - z within the unit square; only then is it
  // stretched to the world. With heights from -5 to 20, y is scaled by 25 and lowered by 5.
  pov_printf(&f, "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n", world, hi - lo, world);
  pov_printf(&f, "\ttranslate <0,%f,0>\n}\n", lo);
  return safe_write_close(&f);
}
