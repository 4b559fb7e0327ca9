// The five GLSL programs and the current program slot. shaders_init builds them at
// start-up (all or nothing); the mesh, terrain and scene code select them with
// shader_use and always return to slot 0 (fixed function) when done.
//
// The programs are GLSL 1.10 against the compatibility built-ins: the fixed-function
// light 0 (a directional sun), the front material, the light-model ambient and
// exponential fog.
#include "render/shaders.h"

#include <cstdlib>

#include "platform/sys.h"
#include "render/render_stats.h"

// Turns pairs of GLSL source strings into linked ARB programs and tracks which one GL is using.
// shaders_init walks shader_sources, and shader_build compiles and links each pair into the
// matching entry of shader_programs, where one failure empties the whole table. After that,
// shader_use switches programs by slot number and shader_set_envmat feeds the camera rotation to
// the two reflection programs. Uniforms go to whichever program is current, so the code here
// selects a slot before it sets one and goes back to slot 0 afterwards.
shader_program shader_programs[shader_slot_count];
// Mirrors the program GL has bound. shader_use skips a request for the slot recorded here, so
// binding a program by any other route would make it skip a switch that is needed.
int shader_current = 0;
// Cached locations of "envmat" per slot. -1 means not looked up yet, because 0 is a valid uniform
// location.
static GLint envmat_location[shader_slot_count] = {-1, -1, -1, -1, -1, -1};

// Vertex stage of the lit programs: eye-space normal, sun direction, eye position,
// and the diffuse and ambient products.
#define KV_LIT_VERTEX_COMMON                                                                              \
  "varying vec3 N;\n"                                                                                     \
  "varying vec3 L;\n"                                                                                     \
  "varying vec3 V;\n"                                                                                     \
  "varying vec4 D;\n"                                                                                     \
  "varying vec4 A;\n"                                                                                     \
  "void lit_vertex() {\n"                                                                                 \
  "  N = normalize(gl_NormalMatrix * gl_Normal);\n"                                                       \
  "  L = normalize(gl_LightSource[0].position.xyz);\n"                                                    \
  "  vec4 P = gl_ModelViewMatrix * gl_Vertex;\n"                                                          \
  "  V = P.xyz / P.w;\n"                                                                                  \
  "  D = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;\n"                                         \
  "  A = gl_FrontMaterial.ambient * gl_LightSource[0].ambient + gl_LightModel.ambient * gl_FrontMaterial.ambient;\n" \
  "  A.a = min(A.a, 1.0);\n"                                                                              \
  "  gl_Position = ftransform();\n"                                                                       \
  "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"                                                               \
  "}\n"

// Fragment helpers of the lit programs: diffuse and specular factors, and fog.
#define KV_LIT_FRAGMENT_COMMON                                                     \
  "varying vec3 N;\n"                                                              \
  "varying vec3 L;\n"                                                              \
  "varying vec3 V;\n"                                                              \
  "varying vec4 D;\n"                                                              \
  "varying vec4 A;\n"                                                              \
  "vec2 light_factors(vec3 n) {\n"                                                 \
  "  float ndl = dot(n, L);\n"                                                     \
  "  float rdl = max(dot(reflect(normalize(V), n), L), 0.0);\n"                    \
  "  if (ndl < 0.0) { ndl = 0.0; rdl = 0.0; }\n"                                   \
  "  return vec2(ndl, rdl);\n"                                                     \
  "}\n"                                                                            \
  "vec4 apply_fog(vec4 colour) {\n"                                                \
  "  float z = gl_FragCoord.z / gl_FragCoord.w;\n"                                 \
  "  float f = clamp(exp2(-gl_Fog.density * z / log(2.0)), 0.0, 1.0);\n"           \
  "  colour.rgb = gl_Fog.color.rgb * (1.0 - f) + colour.rgb * f;\n"                \
  "  return colour;\n"                                                             \
  "}\n"

// Tangent-space normal from the normal map (norm_* programs).
#define KV_NORMAL_MAP_FRAGMENT                                                     \
  "vec3 mapped_normal(vec3 N, vec3 T, vec2 uv) {\n"                                \
  "  vec3 n = normalize(N);\n"                                                     \
  "  vec3 t = normalize(T - n * dot(n, T));\n"                                     \
  "  vec3 b = cross(n, t);\n"                                                      \
  "  vec3 m = texture2D(nmap, uv).rgb * 2.0 - 1.0;\n"                              \
  "  return normalize(t * m.r + b * m.g + n * m.b);\n"                             \
  "}\n"

// Polar sky map: straight up at the centre, the horizon at radius 0.25.
#define KV_ENV_LOOKUP_FRAGMENT                                                     \
  "vec2 env_coord(vec3 r) {\n"                                                     \
  "  vec2 h = vec2(r.x, r.z);\n"                                                   \
  "  float l = length(h);\n"                                                       \
  "  vec2 t = l > 0.0 ? h / l * (acos(clamp(r.y, -1.0, 1.0)) / 6.28318531) : vec2(0.0);\n" \
  "  return t + vec2(0.5, 0.5);\n"                                                 \
  "}\n"

// All the work sits in the shared lit_vertex(), so the lit and normal-mapped programs hand the
// same varyings to their fragment stages.
static const char lit_vertex[] =
    "#version 110\n" KV_LIT_VERTEX_COMMON
    "void main() { lit_vertex(); }\n";

static const char lit_fragment[] =
    "#version 110\n"
    "uniform sampler2D tex;\n" KV_LIT_FRAGMENT_COMMON
    "void main() {\n"
    "  vec2 f = light_factors(normalize(N));\n"
    "  vec4 colour = A;\n"
    "  colour.rgb += D.rgb * f.x;\n"
    "  colour *= texture2D(tex, gl_TexCoord[0].st);\n"
    "  colour.rgb += gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb *\n"
    "                pow(f.y, gl_FrontMaterial.shininess);\n"
    "  gl_FragColor = apply_fog(colour);\n"
    "}\n";

// The eye is the origin of eye space, so the vertex position V doubles as the view direction the
// fragment stage reflects. gl_Color is passed on to tint the reflection.
static const char env_vertex[] =
    "#version 110\n"
    "varying vec3 N;\n"
    "varying vec3 V;\n"
    "void main() {\n"
    "  N = normalize(gl_NormalMatrix * gl_Normal);\n"
    "  vec4 P = gl_ModelViewMatrix * gl_Vertex;\n"
    "  V = P.xyz / P.w;\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_Position = ftransform();\n"
    "}\n";

// reflect() works in eye space while the sky map is laid out around the world's up axis, so envmat
// turns the reflected ray into world space before the lookup. A ray along world +x gives the
// coordinate (0.75, 0.5). V need not be unit length, because the result is normalized after the
// rotation.
static const char env_fragment[] =
    "#version 110\n"
    "uniform sampler2D tex;\n"
    "uniform mat3 envmat;\n"
    "varying vec3 N;\n"
    "varying vec3 V;\n" KV_ENV_LOOKUP_FRAGMENT
    "void main() {\n"
    "  vec3 r = normalize(envmat * reflect(V, normalize(N)));\n"
    "  gl_FragColor = texture2D(tex, env_coord(r)) * gl_Color;\n"
    "}\n";

// The tangent arrives in texture coordinate set 1, so a mesh drawn with a normal-mapped program
// has to supply it there. T is declared here because the shared vertex code only knows N, L, V, D
// and A.
static const char norm_lit_vertex[] =
    "#version 110\n" KV_LIT_VERTEX_COMMON
    "varying vec3 T;\n"
    "void main() {\n"
    "  lit_vertex();\n"
    "  T = normalize(gl_NormalMatrix * gl_MultiTexCoord1.xyz);\n"
    "}\n";

// Same lighting as the plain lit program, with the normal read from nmap. mapped_normal makes the
// tangent perpendicular to the normal again for each fragment, since interpolation across a
// triangle can spoil the right angle. A map texel near (0.5, 0.5, 1) leaves the surface normal
// almost unchanged.
static const char norm_lit_fragment[] =
    "#version 110\n"
    "uniform sampler2D tex;\n"
    "uniform sampler2D nmap;\n"
    "varying vec3 T;\n" KV_LIT_FRAGMENT_COMMON KV_NORMAL_MAP_FRAGMENT
    "void main() {\n"
    "  vec2 uv = gl_TexCoord[0].st;\n"
    "  vec2 f = light_factors(mapped_normal(N, T, uv));\n"
    "  vec4 colour = A;\n"
    "  colour.rgb += D.rgb * f.x;\n"
    "  colour *= texture2D(tex, uv);\n"
    "  colour.rgb += gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb *\n"
    "                pow(f.y, gl_FrontMaterial.shininess);\n"
    "  gl_FragColor = apply_fog(colour);\n"
    "}\n";

// Carries texture coordinate set 0 as well as the tangent, because the fragment stage needs it to
// sample the normal map. The eye position is not divided by w, so this relies on the model-view
// transform giving w = 1.
static const char norm_env_vertex[] =
    "#version 110\n"
    "varying vec3 N;\n"
    "varying vec3 T;\n"
    "varying vec3 V;\n"
    "void main() {\n"
    "  N = normalize(gl_NormalMatrix * gl_Normal);\n"
    "  T = normalize(gl_NormalMatrix * gl_MultiTexCoord1.xyz);\n"
    "  V = (gl_ModelViewMatrix * gl_Vertex).xyz;\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  gl_Position = ftransform();\n"
    "}\n";

// Texture coordinate set 0 addresses only the normal map here; tex is the sky map and is sampled
// by the reflected direction.
static const char norm_env_fragment[] =
    "#version 110\n"
    "uniform sampler2D tex;\n"
    "uniform sampler2D nmap;\n"
    "uniform mat3 envmat;\n"
    "varying vec3 N;\n"
    "varying vec3 T;\n"
    "varying vec3 V;\n" KV_NORMAL_MAP_FRAGMENT KV_ENV_LOOKUP_FRAGMENT
    "void main() {\n"
    "  vec3 n = mapped_normal(N, T, gl_TexCoord[0].st);\n"
    "  vec3 r = normalize(envmat * reflect(V, n));\n"
    "  gl_FragColor = texture2D(tex, env_coord(r)) * gl_Color;\n"
    "}\n";

// The specular map supplies the highlight colour in rgb and the exponent in alpha, scaled to about
// 0.125..128. Alpha 255 gives 128.125, which passes the 127.875 test and selects the material's
// own shininess, while alpha 254 gives about 127.6 and is used as it is. The added 0.125 keeps the
// exponent above zero when alpha is 0.
static const char norm_spec_lit_fragment[] =
    "#version 110\n"
    "uniform sampler2D tex;\n"
    "uniform sampler2D nmap;\n"
    "uniform sampler2D smap;\n"
    "varying vec3 T;\n" KV_LIT_FRAGMENT_COMMON KV_NORMAL_MAP_FRAGMENT
    "void main() {\n"
    "  vec2 uv = gl_TexCoord[0].st;\n"
    "  vec2 f = light_factors(mapped_normal(N, T, uv));\n"
    "  vec4 colour = A;\n"
    "  colour.rgb += D.rgb * f.x;\n"
    "  colour *= texture2D(tex, uv);\n"
    "  vec4 s = texture2D(smap, uv);\n"
    "  float e = s.a * 128.0 + 0.125;\n"
    "  if (e >= 127.875) e = gl_FrontMaterial.shininess;\n"
    "  colour.rgb += s.rgb * gl_LightSource[0].specular.rgb * pow(f.y, e);\n"
    "  gl_FragColor = apply_fog(colour);\n"
    "}\n";

// Indexed by shader_slot, so the order must follow that enum. The last row reuses norm_lit_vertex
// because the specular map changes only the fragment stage.
shader_source shader_sources[shader_slot_count] = {
    {"", nullptr, nullptr},
    {"lit", lit_vertex, lit_fragment},
    {"env", env_vertex, env_fragment},
    {"norm_lit", norm_lit_vertex, norm_lit_fragment},
    {"norm_env", norm_env_vertex, norm_env_fragment},
    {"norm_spec_lit", norm_lit_vertex, norm_spec_lit_fragment},
};

// Logs an object's info log as "<status> for <name>:\n<log>\n" when it has text.
static void log_info(GLhandleARB object, const char* status, const char* name) {
  // The length stays 0 if the query writes nothing, and the function then returns without
  // allocating.
  GLint length = 0;
  gl_ep.glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  if (length < 1) return;
  char* text = (char*)malloc((size_t)length + 1);
  if (!text) return;
  GLsizei got = 0;
  gl_ep.glGetInfoLogARB(object, length, &got, text);
  // got starts at 0 and is capped at length, so the terminator lands inside the length + 1 bytes.
  // If GL writes no count, the text becomes empty and nothing is logged.
  text[got < length ? got : length] = 0;
  if (text[0]) log_printf("%s for %s:\n%s\n", status, name, text);
  free(text);
}

// Empties every slot, including one that is only half built: each handle is tested before use and
// zeroed afterwards, so calling this twice does no harm.
static void shaders_release_all() {
  for (int i = 0; i < shader_slot_count; i++) {
    shader_program* p = &shader_programs[i];
    // A shader that is still attached is only marked for deletion, so both stages are detached
    // before they are deleted.
    if (p->program && p->vertex) gl_ep.glDetachObjectARB(p->program, p->vertex);
    if (p->program && p->fragment) gl_ep.glDetachObjectARB(p->program, p->fragment);
    if (p->vertex) gl_ep.glDeleteObjectARB(p->vertex);
    if (p->fragment) gl_ep.glDeleteObjectARB(p->fragment);
    if (p->program) gl_ep.glDeleteObjectARB(p->program);
    p->program = p->vertex = p->fragment = 0;
  }
  // Uniform locations belong to one linked program, so the cached values must go when the programs
  // do.
  for (int i = 0; i < shader_slot_count; i++) envmat_location[i] = -1;
}

// Logs the compiler's text whether or not compilation worked, so warnings show up too. The result
// comes from the compile status alone.
static int compile_stage(GLhandleARB object, const char* source, const char* status, const char* name) {
  GLint ok = 0;
  // A null length array tells GL that the source is a null-terminated string.
  gl_ep.glShaderSourceARB(object, 1, &source, nullptr);
  gl_ep.glCompileShaderARB(object);
  log_info(object, status, name);
  gl_ep.glGetObjectParameterivARB(object, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
  return ok != 0;
}

// Each step runs only if the one before it succeeded, with ok carrying the result down to a single
// failure exit.
int shader_build(int slot, const char* vertex_source, const char* fragment_source, const char* name) {
  // Slot 0 is refused, so its program handle stays 0, the value with which shader_use selects the
  // fixed-function pipeline.
  if (slot < 1 || slot >= shader_slot_count || !vertex_source || !fragment_source) return 0;
  shader_program* p = &shader_programs[slot];
  // Handles go straight into the slot rather than into locals, so shaders_release_all can find and
  // delete a partly built program.
  p->vertex = gl_ep.glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
  p->fragment = gl_ep.glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
  int ok = p->vertex && p->fragment;
  if (ok) ok = compile_stage(p->vertex, vertex_source, "vertex shader status", name);
  if (ok) ok = compile_stage(p->fragment, fragment_source, "fragment shader status", name);
  if (ok) {
    p->program = gl_ep.glCreateProgramObjectARB();
    ok = p->program != 0;
  }
  if (ok) {
    GLint linked = 0;
    gl_ep.glAttachObjectARB(p->program, p->vertex);
    gl_ep.glAttachObjectARB(p->program, p->fragment);
    gl_ep.glLinkProgramARB(p->program);
    log_info(p->program, "link status", name);
    gl_ep.glGetObjectParameterivARB(p->program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    ok = linked != 0;
  }
  // One bad program drops those already built in other slots too, which leaves callers with either
  // a full set or none.
  if (!ok) {
    shaders_release_all();
    return 0;
  }
  return 1;
}

// Slots that were not built hold program 0, so selecting one falls back to fixed function.
void shader_use(unsigned slot) {
  if (slot >= (unsigned)shader_slot_count || (int)slot == shader_current) return;
  shader_current = (int)slot;
  // The entry point is null where shader support is absent. The slot is still recorded and counted
  // in the statistics.
  if (gl_ep.glUseProgramObjectARB) gl_ep.glUseProgramObjectARB(shader_programs[slot].program);
  render_stats.shader_changes++;
}

// Needs the slot's program to be current, because glUniform1iARB writes to the program in use. A
// uniform the linker dropped has location -1 and is skipped.
static void set_sampler(int slot, const char* uniform, int unit) {
  GLint location = gl_ep.glGetUniformLocationARB(shader_programs[slot].program, uniform);
  if (location != -1) gl_ep.glUniform1iARB(location, unit);
}

int shaders_init() {
  if (!gl_caps.fragment_shader || !gl_caps.vertex_shader) return 0;
  if (!gl_ep.glCreateShaderObjectARB || !gl_ep.glUseProgramObjectARB || !gl_ep.glGetUniformLocationARB) return 0;
  // Unbinds before deleting, so that no deleted program is still in use and shader_current does
  // not name a slot about to be rebuilt, which would make the next shader_use skip its bind.
  shader_use(0);
  shaders_release_all();
  for (int slot = 1; slot < shader_slot_count; slot++) {
    const shader_source* src = &shader_sources[slot];
    if (!shader_build(slot, src->vertex, src->fragment, src->name)) return 0;
  }
  // Sampler uniforms start at 0 after linking, so "tex" already reads unit 0 and only the extra
  // maps need a unit: the normal map on 1 and the specular map on 2. Drawing code must bind its
  // textures to match.
  shader_use(shader_norm_lit);
  set_sampler(shader_norm_lit, "nmap", 1);
  shader_use(0);
  shader_use(shader_norm_env);
  set_sampler(shader_norm_env, "nmap", 1);
  shader_use(0);
  shader_use(shader_norm_spec_lit);
  set_sampler(shader_norm_spec_lit, "nmap", 1);
  shader_use(shader_norm_spec_lit);
  set_sampler(shader_norm_spec_lit, "smap", 2);
  shader_use(0);
  return 1;
}

// Leaves its slot selected, so the caller has to return to slot 0.
static void upload_envmat(int slot, const float* columns) {
  shader_use((unsigned)slot);
  // The location is looked up on the first upload after a build and then reused. If the uniform
  // does not exist, the value stays -1 and the upload is skipped.
  if (envmat_location[slot] == -1)
    envmat_location[slot] = gl_ep.glGetUniformLocationARB(shader_programs[slot].program, "envmat");
  if (envmat_location[slot] != -1) gl_ep.glUniformMatrix3fvARB(envmat_location[slot], 1, GL_FALSE, columns);
}

void shader_set_envmat(const float rotation[9]) {
  // Without both reflection programs there is nothing to set, so this can be called when shaders
  // failed to build.
  if (!shader_programs[shader_env].program || !shader_programs[shader_norm_env].program) return;
  // envmat × eye direction = world direction: envmat is the camera rotation itself,
  // handed to GL column by column.
  float columns[9];
  // GL reads a mat3 column by column, so the rows are transposed by hand: rotation[1], row 0 and
  // column 1, lands in columns[3]. The upload then passes GL_FALSE for the transpose flag.
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) columns[c * 3 + r] = rotation[r * 3 + c];
  upload_envmat(shader_env, columns);
  upload_envmat(shader_norm_env, columns);
  shader_use(0);
}
