// A stand-in for the few GL calls whose results the readers use: texture and list
// names that count up, no errors, and the limits a small driver reports. The fuzz
// targets run without a GL context, where every other GL call is a no-op; these
// definitions in the program take the place of the library's.
#include <GL/gl.h>

namespace {
GLuint next_texture = 1;
GLuint next_list = 1;
}  // namespace

extern "C" {

void glGenTextures(GLsizei n, GLuint* textures) {
  for (GLsizei i = 0; i < n; i++) textures[i] = next_texture++;
}

void glDeleteTextures(GLsizei, const GLuint*) {}

GLboolean glIsTexture(GLuint texture) { return texture != 0 && texture < next_texture; }

GLuint glGenLists(GLsizei range) {
  GLuint first = next_list;
  next_list += (GLuint)range;
  return first;
}

void glDeleteLists(GLuint, GLsizei) {}

GLenum glGetError() { return GL_NO_ERROR; }

void glGetIntegerv(GLenum name, GLint* value) {
  switch (name) {
    case GL_MAX_TEXTURE_SIZE: *value = 4096; break;
    case GL_VIEWPORT:
      value[0] = value[1] = 0;
      value[2] = 640;
      value[3] = 480;
      break;
    default: *value = 0; break;
  }
}

}  // extern "C"
