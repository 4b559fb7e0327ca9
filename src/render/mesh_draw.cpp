// Drawing of meshes (see mesh.h): the lit pass with the part's material, the
// additive environment pass with the processor's sphere map when shaders are off,
// skinning before either, display lists for static parts, vertex arrays or immediate
// mode for the rest, and the editor's wireframe. The caller sets the transform,
// lighting, textures, blending and the shader slot.
#include <GL/gl.h>

#include "render/gl_ext.h"
#include "render/mesh.h"
#include "render/render_stats.h"

// Sends the parts of one detail level to OpenGL in two passes that share a part list. The lit pass
// stops at the first part whose shininess is -1, and the environment pass draws just the parts
// marked so; a lit part linked behind a marked one would therefore be drawn by neither. In both,
// skinning comes before draw_part, which adds to the counters and then picks a display list,
// immediate mode or vertex arrays.
extern int no_vertex_arrays;

namespace {

int tangents_wanted() { return gl_caps.fragment_shader && gl_caps.texture_units >= 2 && gl_ep.glClientActiveTextureARB; }

void draw_arrays(const model* p) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, p->positions);
  glNormalPointer(GL_FLOAT, 0, p->normals);
  glTexCoordPointer(2, GL_FLOAT, 0, p->texcoords);
  int tangents = tangents_wanted();
  if (tangents) {
    // The client active unit decides which texture coordinate array the next calls set. It must
    // return to unit 0 below, or the next part's texcoords would land on unit 1.
    gl_ep.glClientActiveTextureARB(GL_TEXTURE1_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(3, GL_FLOAT, 0, p->tangents);
  }
  glDrawElements(GL_TRIANGLES, 3 * p->triangle_count, GL_UNSIGNED_INT, p->triangles);
  if (tangents) {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl_ep.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

void draw_immediate(const model* p) {
  // Immediate mode needs a different entry point from the array path, so it makes its own test
  // instead of calling tangents_wanted.
  int tangents = gl_caps.fragment_shader && gl_caps.texture_units >= 2 && gl_ep.glMultiTexCoord3fvARB;
  glBegin(GL_TRIANGLES);
  for (int t = 0; t < 3 * p->triangle_count; t++) {
    int i = p->triangles[t];
    if (tangents) gl_ep.glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, p->tangents + 3 * i);
    glNormal3fv(p->normals + 3 * i);
    glTexCoord2fv(p->texcoords + 2 * i);
    glVertex3fv(p->positions + 3 * i);
  }
  glEnd();
}

// Draws one part: its display list (compiled at its first draw), else immediate
// mode with --novertexarrays, else vertex arrays.
void draw_part(model* p) {
  render_stats.model_vertices += p->vertex_count;
  render_stats.model_triangles += p->triangle_count;
  // GL_COMPILE records without drawing, hence the glCallList further down. The arrays are read
  // while compiling, so later changes to the vertices do not reach an existing list.
  if (p->wants_list && !p->display_list) {
    GLuint list = glGenLists(1);
    if (list) {
      glNewList(list, GL_COMPILE);
      draw_arrays(p);
      glEndList();
      p->display_list = list;
    }
    // Cleared even when glGenLists returned 0, so a failed part goes on with arrays or immediate
    // mode and does not ask again at each draw.
    p->wants_list = 0;
  }
  if (p->display_list) glCallList(p->display_list);
  else if (no_vertex_arrays) draw_immediate(p);
  else draw_arrays(p);
}

}  // namespace

void mesh_delete_list(model* part) {
  if (part->display_list) glDeleteLists(part->display_list, 1);
  part->display_list = 0;
}

void draw_model_posed(model* m, const float*, const float position[3], const float*, const float* pivots,
                      const float* translations, const float* rotations, int bone_count) {
  model* level = model_choose_level(m, position);
  for (model* p = level; p; p = p->next) {
    if (p->shininess == -1.0f) break;
    // GL rejects a shininess outside 0 to 128, so 200 becomes 128; the lower bound turns 0 into
    // 0.125.
    float shininess = p->shininess < 0.125f ? 0.125f : (p->shininess > 128.0f ? 128.0f : p->shininess);
    glMaterialfv(GL_FRONT, GL_SPECULAR, p->specular);
    glMaterialf(GL_FRONT, GL_SHININESS, shininess);
    if (bone_count > 0) skin_part(p, pivots, translations, rotations, bone_count);
    draw_part(p);
  }
}

void draw_model(model* m, const float eye[3], const float position[3], const float rotation[9]) {
  draw_model_posed(m, eye, position, rotation, nullptr, nullptr, nullptr, 0);
}

void draw_model_env_posed(model* m, const float eye[3], const float position[3], const float rotation[9],
                          const float* pivots, const float* translations, const float* rotations, int bone_count) {
  model* level = model_choose_level(m, position);
  for (model* p = level; p; p = p->next) {
    if (p->shininess != -1.0f) continue;
    if (!gl_caps.fragment_shader) sphere_map_part(p, eye, position, rotation);
    const float a = p->specular[3];
    // The specular alpha scales the reflection's strength: (1, 0.5, 0.5) with alpha 0.5 gives the
    // colour (0.5, 0.25, 0.25).
    glColor4f(a * p->specular[0], a * p->specular[1], a * p->specular[2], 1.0f);
    if (bone_count > 0) skin_part(p, pivots, translations, rotations, bone_count);
    draw_part(p);
  }
}

void draw_model_env(model* m, const float eye[3], const float position[3], const float rotation[9]) {
  draw_model_env_posed(m, eye, position, rotation, nullptr, nullptr, nullptr, 0);
}

void draw_mesh_wireframe(const model* p) {
  if (!p) return;
  for (int t = 0; t < p->triangle_count; t++) {
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < 3; k++) glVertex3fv(p->positions + 3 * p->triangles[3 * t + k]);
    glEnd();
  }
}
