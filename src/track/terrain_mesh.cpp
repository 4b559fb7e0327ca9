// The level-of-detail terrain mesh (see terrain_mesh.h): the budgeted, resumable
// error pass over the quadtree and the per-frame split and fan walk. terrain_load,
// terrain_update_step and terrain_update_all run the error pass; the scene renderer
// and the editor view call terrain_draw after setting the camera in the record.
//
// Crack-free fans rest on two properties of the split set: every split node's
// parent is split, and a split node's edge neighbours of the same level have split
// parents (the error of a parent covers its children's neighbours, and the camera
// rings nest with a margin or are widened where they touch). A fan then emits an
// edge's middle sample exactly when the node across that edge is split too.
#include "track/terrain_mesh.h"

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "game/cmdline.h"
#include "render/gl_ext.h"
#include "render/render_stats.h"
#include "track/ground_textures.h"

// Called from emit_fan even without GL. The arrays it receives are overwritten by the next fan, so
// an observer that keeps them must copy.
terrain_fan_observer_fn terrain_fan_observer = nullptr;
void* terrain_fan_observer_user = nullptr;

namespace {

// Nodes in all coarser levels: 0, 1, 5, 21 for levels 0 to 3. The 64-bit shift matters at level
// 16, where 4^16 no longer fits an int although the result does.
inline int node_start(int level) { return (int)((((long long)1 << (2 * level)) - 1) / 3); }

inline bool gl_live() { return gl_caps.version && strcmp(gl_caps.version, "NULL") != 0; }

// Does no clamping; i and j must lie within 0..S-1.
inline float sample(const terrain* t, int i, int j) { return t->heights[(size_t)j * t->S + i]; }

// The four triangles' corner layouts: right-angle corner P, the step towards the
// corner Q along x and towards R along z.
struct tri_layout {
  int px, pz;  // 0: the node's low side, 1: its high side
  int sx, sz;  // +1 or -1
};
// Same parity of column and row: diagonal from (x1, z0) to (x0, z1).
const tri_layout same_parity[2] = {{0, 0, +1, +1}, {1, 1, -1, -1}};
// Otherwise: diagonal from (x0, z0) to (x1, z1).
const tri_layout other_parity[2] = {{0, 1, +1, -1}, {1, 0, -1, +1}};

// Nodes outside the field report 0, so they never win the maxima in finish_node.
float node_error(const float* errors, int level, int column, int row) {
  int side = 1 << level;
  if (column < 0 || row < 0 || column >= side || row >= side) return 0.0f;
  return errors[node_start(level) + row * side + column];
}

// Finishes node (level, column, row) of the pass with its largest deviation H.
void finish_node(terrain* t, int level, int column, int row, float H) {
  // Writes to the back array and reads the children from it, so the whole next finer level must be
  // finished first. terrain_lod_errors ensures this by working from level n down to 0.
  float* next = t->node_errors[1];
  const float W = t->world_size;
  float D = t->detail > 1e-9f ? t->detail : 1e-9f;
  float half_diag = W * 0.70710677f * ldexpf(1.0f, -level);
  // The distance from the node's centre within which it splits; half the diagonal is added because
  // subdivide measures to the centre, not to the nearest point. H = 2, D = 0.01 and a node side of
  // 64 give 200 + 45.25 = 245.25. It is stored squared, about 60150, to spare subdivide a square
  // root.
  float e = H / D + half_diag;
  float err = e * e;
  if (level < t->n) {
    int c0 = 2 * column, r0 = 2 * row, cl = level + 1;
    for (int k = 0; k < 4; k++) {
      float ce = node_error(next, cl, c0 + (k & 1), r0 + (k >> 1));
      if (ce > err) err = ce;
    }
    // The eight nodes of the child level that share an edge with the 2 x 2 block of children, as
    // offsets from the low child.
    static const int around[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0}};
    float N = 0.0f;
    for (int k = 0; k < 8; k++) {
      float ne = node_error(next, cl, c0 + around[k][0], r0 + around[k][1]);
      if (ne > N) N = ne;
    }
    // Such a neighbour's centre lies 1.5 and 0.5 child sides from this node's centre, a distance
    // of sqrt(2.5) = 1.5811 sides; the factors give 1.5827, slightly more. By the triangle
    // inequality, a camera close enough to split the neighbour by its error therefore also splits
    // this node.
    float reach = sqrtf(N) + W * ldexpf(1.0f, -(level + 1)) * 3.1622777f * 0.5004883f;
    if (reach * reach > err) err = reach * reach;
  }
  next[node_start(level) + row * (1 << level) + column] = err;
}

// Restarts at the finest level, first node, first triangle and row, with no deviation measured
// yet.
void reset_cursor(terrain* t) {
  t->error_level = t->n;
  t->error_col = t->error_row = 0;
  t->error_first = 0;
  t->error_row_reached = 0;
  t->error_max = 0.0f;
}

}  // namespace

int terrain_node_index(int level, int column, int row) { return node_start(level) + row * (1 << level) + column; }

// Returns 0 for nodes outside the tree or before the bits exist.
int terrain_node_split(const terrain* t, int level, int column, int row) {
  if (!t->node_bits || level < 0 || level > t->n) return 0;
  int side = 1 << level;
  if (column < 0 || row < 0 || column >= side || row >= side) return 0;
  int k = terrain_node_index(level, column, row);
  return (t->node_bits[k >> 5] >> (k & 31)) & 1;
}

// A state of 0 or more names the revision whose errors are complete; -R marks a pass still running
// for revision R. All progress lives in the record's error_* fields, so a call can stop between
// rows and the next one continues there.
int terrain_lod_errors(terrain* t, int budget) {
  if (!t->heights || !t->node_errors[0] || !t->node_errors[1]) return 0;
  const int R = t->height_revision;
  if (t->error_pass_state >= 0) {
    if (t->error_pass_state == R) return 1;
    t->error_pass_state = -R;
    reset_cursor(t);
  } else if (t->error_pass_state != -R) {
    // The heights changed again while a pass ran: what it measured so far is stale.
    t->error_pass_state = -R;
    reset_cursor(t);
  }
  const bool unlimited = budget <= 0 || budget == INT_MAX;
  long long remaining = budget;
  const int n = t->n;
  while (t->error_level >= 0) {
    const int level = t->error_level, side = 1 << level;
    // A node spans 2f cells: with n = 8 and level 6, f = 4 and span = 8, so column 3 starts at
    // cell 24.
    const int f = 1 << (n - level), span = 2 * f;
    const int column = t->error_col, row = t->error_row;
    const int x0 = 2 * column * f, z0 = 2 * row * f;
    // The diagonal alternates with the parity of column and row, matching the way single cells are
    // split in the terrain queries.
    const tri_layout* layouts = ((column ^ row) & 1) == 0 ? same_parity : other_parity;
    while (t->error_first < 2) {
      const tri_layout& tl = layouts[t->error_first];
      const int px = x0 + tl.px * span, pz = z0 + tl.pz * span;
      const float hP = sample(t, px, pz);
      // Slopes per cell along the two legs from P. They define the flat triangle that the samples
      // are compared with.
      const float dQ = (sample(t, px + tl.sx * span, pz) - hP) / (float)span;
      const float dR = (sample(t, px, pz + tl.sz * span) - hP) / (float)span;
      // The flat charge is tied to row 0, so resuming in the middle of a triangle does not pay it
      // twice.
      if (t->error_row_reached == 0) remaining -= 10;
      while (t->error_row_reached <= span) {
        // Rows shorten towards the tip: for span 8, row 0 has 9 samples and row 8 has one.
        const int r = t->error_row_reached, count = span + 1 - r;
        const int z = pz + tl.sz * r;
        const float base = hP + dR * (float)r;
        float H = t->error_max;
        for (int c = 0; c < count; c++) {
          float d = fabsf(sample(t, px + tl.sx * c, z) - (base + dQ * (float)c));
          if (d > H) H = d;
        }
        t->error_max = H;
        t->error_row_reached++;
        // For span 8 the rows cost 7, 6, ... 0, -1, in sum 27, and 37 with the flat charge. The
        // row counter has already advanced, so a return below resumes at the next row.
        remaining -= count - 2;
        // A finished triangle leaves here before the budget test, so that the row counter is reset
        // first.
        if (t->error_row_reached > span) break;
        if (!unlimited && remaining < 0) return 0;
      }
      t->error_row_reached = 0;
      t->error_first++;
      // Stops only between the two triangles. After the second one the node is finished before the
      // budget is looked at again.
      if (t->error_first < 2 && !unlimited && remaining < 0) return 0;
    }
    // error_max was carried across both triangles, so it is the largest deviation of the whole
    // node.
    finish_node(t, level, column, row, t->error_max);
    t->error_max = 0.0f;
    t->error_first = 0;
    if (++t->error_col >= side) {
      t->error_col = 0;
      if (++t->error_row >= side) {
        t->error_row = 0;
        t->error_level--;
      }
    }
    if (t->error_level >= 0 && !unlimited && remaining < 0) return 0;
  }
  // Drawing reads array 0, so it keeps the previous complete errors until this swap and never sees
  // a half-finished pass.
  float* swap = t->node_errors[0];
  t->node_errors[0] = t->node_errors[1];
  t->node_errors[1] = swap;
  reset_cursor(t);
  t->error_pass_state = R;
  return 1;
}

// Places a ring of 4 x 4 nodes of level n - b, each 2^(b+1) cells wide, with its middle on the
// node border nearest the camera. For b = 0, camera cell 10 gives (9 >> 1) - 1 = 3: nodes 3 to 6,
// cells 6 to 13, middle 10. Near the field's edge the ring is pushed back inside instead of
// shrinking.
void ring_origin(const terrain* t, int b, int* x0, int* z0) {
  const int hi = (1 << (t->n - b)) - 4;
  auto axis = [&](int c) {
    int v = ((c - (1 << b)) >> (b + 1)) - 1;
    return v < 0 ? 0 : (v > hi ? hi : v);
  };
  *x0 = axis(t->camera_cell_x);
  *z0 = axis(t->camera_cell_z);
}

// ---------------------------------------------------------------------------------
// Drawing

namespace {

// State of one terrain_draw walk. The fan arrays hold the centre and up to nine rim vertices, and
// stay at one address because the GL vertex pointers are set once per draw.
struct draw_state {
  terrain* t;
  bool gl;
  bool arrays;
  texture_id bound;
  int bound_level;
  int level_limit;
  float fan_xyz[10 * 3];
  float fan_st[10 * 2];
};

// Directions of the fan walk as (x, z) steps of f cells from the centre.
const int fan_dir[8][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};
// Rows are indexed by the camera's quadrant q. Children are numbered column + 2 * row; the first
// entry is the child on the camera's side, the last the one opposite.
const int child_order[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
// The rotation that fits the fan directions to the child order. Direction base + 1 points at the
// nearest child's corner: q = 1 gives 6 + 1 = 7, which is (1, -1).
const int fan_base[4] = {0, 6, 2, 4};

inline void set_bit(uint32_t* bits, int k) { bits[k >> 5] |= 1u << (k & 31); }
inline int get_bit(const uint32_t* bits, int k) { return (bits[k >> 5] >> (k & 31)) & 1; }

int camera_cell(float w, float L) {
  float c = floorf(w / L);
  // Far outside the field every cell behaves the same; keep the integer small.
  if (!(c > -1048576.0f)) return -1048576;
  if (c > 1048576.0f) return 1048576;
  return (int)c;
}

// Both ranges are inclusive. Clipping is needed because widened camera rings can begin at -1 or
// end one past the last node.
void split_range(terrain* t, int level, int c0, int c1, int r0, int r1) {
  const int side = 1 << level;
  if (c0 < 0) c0 = 0;
  if (r0 < 0) r0 = 0;
  if (c1 > side - 1) c1 = side - 1;
  if (r1 > side - 1) r1 = side - 1;
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) set_bit(t->node_bits, terrain_node_index(level, c, r));
}

void subdivide(terrain* t, int level, int column, int row) {
  const int k = terrain_node_index(level, column, row);
  const float f = (float)(1 << (t->n - level)), L = t->spacing;
  const float cx = (float)(2 * column + 1) * f * L, cz = (float)(2 * row + 1) * f * L;
  const float dx = cx - t->camera[0], dz = cz - t->camera[2];
  // Compares squared horizontal distance; camera height plays no part. A NaN fails the test and
  // ends the descent.
  if (!(t->node_errors[0][k] > dx * dx + dz * dz)) return;
  set_bit(t->node_bits, k);
  // Level n has split bits but no children.
  if (level >= t->n) return;
  for (int q = 0; q < 4; q++) subdivide(t, level + 1, 2 * column + (q & 1), 2 * row + (q >> 1));
}

int node_bit(const terrain* t, int level, int column, int row) {
  int side = 1 << level;
  // Kept apart from 0 so that emit_fan retains edge middles along the field's border, where there
  // is no neighbour to match.
  if (column < 0 || row < 0 || column >= side || row >= side) return -1;  // outside
  return get_bit(t->node_bits, terrain_node_index(level, column, row));
}

void bind_ground_texture(draw_state* ds, int tile_x, int tile_z, int level) {
  terrain* t = ds->t;
  texture_id tex = 0;
  if (level < ground_ring_levels) {
    int x0, z0;
    ring_origin(t, level, &x0, &z0);
    // Ring textures form a 4 x 4 grid stored by rows. At level 1 with x0 = 5, tile 13 is ring cell
    // 6 and so column 1. The index matches the one texture_level_for uses for ring_ready.
    int slot = ((((tile_z >> level) - z0) & 3) << 2) | (((tile_x >> level) - x0) & 3);
    tex = t->level_rings[level][slot];
  } else if (t->ground_block_textures) {
    int B = 1 << (t->n - 6);
    tex = t->ground_block_textures[(tile_z >> 6) * B + (tile_x >> 6)];
  }
  if (tex == ds->bound && level == ds->bound_level) return;
  // Recorded before the GL test, so observers learn the chosen texture without a context too.
  ds->bound = tex;
  ds->bound_level = level;
  if (!ds->gl) return;
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, (GLuint)tex);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  render_stats.texture_changes++;
}

// One fan of node (level, column, row) from direction `start` over `count` directions.
void emit_fan(draw_state* ds, int level, int column, int row, int start, int count, int tex_level) {
  terrain* t = ds->t;
  const int f = 1 << (t->n - level);
  const int ci = (2 * column + 1) * f, cj = (2 * row + 1) * f;
  bind_ground_texture(ds, column * f, row * f, tex_level);
  const int cell = 1 << (tex_level + 1);
  // Rounds the node's centre, not its border, down to the texture's origin, since a border may
  // belong to two textures. At texture level 6 a cell is 128: centre 300 gives origin 256 and s =
  // 44 / 128 = 0.34375.
  const int c0 = ci & ~(cell - 1), r0 = cj & ~(cell - 1);
  const float inv = 1.0f / (float)cell, L = t->spacing;
  int nv = 0;
  auto put = [&](int i, int j) {
    ds->fan_xyz[3 * nv] = (float)i * L;
    ds->fan_xyz[3 * nv + 1] = sample(t, i, j);
    ds->fan_xyz[3 * nv + 2] = (float)j * L;
    ds->fan_st[2 * nv] = (float)(i - c0) * inv;
    ds->fan_st[2 * nv + 1] = (float)(j - r0) * inv;
    nv++;
  };
  put(ci, cj);
  for (int k = 0; k < count; k++) {
    const int d = (start + k) & 7;
    const int dx = fan_dir[d][0], dz = fan_dir[d][1];
    // Even directions are edge middles. If the neighbour is not split, it draws that edge as one
    // straight line, and an extra vertex here would open a crack.
    if ((d & 1) == 0 && node_bit(t, level, column + dx, row + dz) == 0) continue;
    put(ci + dx * f, cj + dz * f);
  }
  // Counts the rim vertices, not the centre.
  t->fan_vertices += nv - 1;
  if (terrain_fan_observer) terrain_fan_observer(terrain_fan_observer_user, ds->fan_xyz, ds->fan_st, nv, ds->bound, tex_level);
  if (!ds->gl) return;
  if (ds->arrays) {
    glDrawArrays(GL_TRIANGLE_FAN, 0, nv);
  } else {
    glBegin(GL_TRIANGLE_FAN);
    for (int v = 0; v < nv; v++) {
      glTexCoord2fv(&ds->fan_st[2 * v]);
      glVertex3fv(&ds->fan_xyz[3 * v]);
    }
    glEnd();
  }
}

// Starts at the level whose texture is as large as the node (2^b tiles), because a fan can use one
// texture only. It then tries coarser rings until one covers the node and is ready, and otherwise
// falls back to the ground block.
int texture_level_for(draw_state* ds, int level, int column, int row) {
  terrain* t = ds->t;
  const int f = 1 << (t->n - level);  // tiles per node side
  const int tx = column * f, tz = row * f;
  int b = t->n - level;
  if (b < ds->level_limit) b = ds->level_limit;
  for (; b < ground_ring_levels; b++) {
    int x0, z0;
    ring_origin(t, b, &x0, &z0);
    int cx = (tx >> b) - x0, cz = (tz >> b) - z0;
    if (cx < 0 || cz < 0 || cx > 3 || cz > 3) continue;
    if (t->ring_ready[b][cz * 4 + cx]) return b;
  }
  return ground_block_level;
}

void draw_node(draw_state* ds, int level, int column, int row) {
  terrain* t = ds->t;
  const int n = t->n;
  const int f = 1 << (n - level);  // node spans 2f cells
  const float L = t->spacing;
  const float* cam = t->camera;
  const float* fwd = t->camera + 3;
  {
    const float x0 = (float)(2 * column * f) * L, x1 = (float)(2 * (column + 1) * f) * L;
    const float z0 = (float)(2 * row * f) * L, z1 = (float)(2 * (row + 1) * f) * L;
    const float px = (t->camera_octant & 1) ? x1 : x0;
    const float py = (t->camera_octant & 2) ? t->max_height : t->min_height;
    const float pz = (t->camera_octant & 4) ? z1 : z0;
    // Tests the box corner furthest along the view direction; if even that lies behind the camera,
    // the whole node and its subtree do. A zero direction gives 0, which is not culled.
    if ((px - cam[0]) * fwd[0] + (py - cam[1]) * fwd[1] + (pz - cam[2]) * fwd[2] < 0.0f) return;
  }
  const int ci = (2 * column + 1) * f, cj = (2 * row + 1) * f;
  // Bit 0 is set when the camera is at or beyond the centre in x, bit 1 likewise in z.
  const int q = ((ci >> 0) <= t->camera_cell_x ? 1 : 0) | (cj <= t->camera_cell_z ? 2 : 0);
  const int* e = child_order[q];
  const int base = fan_base[q];
  int mask = 0;
  int child_c[4], child_r[4];
  for (int k = 0; k < 4; k++) {
    child_c[k] = 2 * column + (e[k] & 1);
    child_r[k] = 2 * row + (e[k] >> 1);
    // Bit k stands for the k-th child in camera order, not for child number k. Quarters without a
    // split child are covered by this node's own fan.
    if (level < n && get_bit(t->node_bits, terrain_node_index(level + 1, child_c[k], child_r[k]))) mask |= 1 << k;
  }
  const int tex_level = mask == 15 ? 0 : texture_level_for(ds, level, column, row);
  auto fan = [&](int s, int c) { emit_fan(ds, level, column, row, (base + s) & 7, c, tex_level); };
  auto child = [&](int k) { draw_node(ds, level + 1, child_c[k], child_r[k]); };
  switch (mask) {
    case 0:
      // Nine directions from corner 1 return to that corner and close the fan.
      emit_fan(ds, level, column, row, 1, 9, tex_level);
      return;
    case 15:
      child(3), child(2), child(1), child(0);
      return;
    case 2:
      // When the open quarters lie on both sides of the split children, two fans are drawn, the
      // further one first. Here directions 3 to 6 come before child 1 and 0 to 3 after it.
      fan(3, 4), child(1), fan(0, 4);
      return;
    case 4:
      fan(4, 4), child(2), fan(7, 4);
      return;
    case 6:
      fan(4, 3), child(1), child(2), fan(0, 3);
      return;
    case 9:
      child(3), fan(6, 3), fan(2, 3), child(0);
      return;
    default:
      break;
  }
  // Start and count of the single fan for the other masks; the zero rows are handled above. Mask 1
  // gives {2, 7}, directions 2 to 8, which skips the nearest quarter. The fan ends on edge middles
  // next to split children, and these are kept because the node across is split as well.
  static const int table[16][2] = {{0, 0}, {2, 7}, {0, 0}, {2, 5}, {0, 0}, {4, 5}, {0, 0}, {4, 3},
                                   {6, 7}, {0, 0}, {0, 5}, {2, 3}, {6, 5}, {6, 3}, {0, 3}, {0, 0}};
  const int s = table[mask][0], c = table[mask][1];
  // Keeps the order from far to near: the furthest quarter goes first, as a child or within the
  // fan, and the nearest child goes last.
  if (mask & 8) {
    child(3);
    if (mask & 4) child(2);
    if (mask & 2) child(1);
    fan(s, c);
  } else {
    fan(s, c);
    if (mask & 4) child(2);
    if (mask & 2) child(1);
  }
  if (mask & 1) child(0);
}

}  // namespace

void terrain_draw(terrain* t) {
  if (!t->heights || !t->node_bits || !t->node_errors[0]) return;
  // Static so that the array addresses given to GL outlive the call.
  static draw_state ds;
  ds.t = t;
  ds.gl = gl_live();
  ds.arrays = !no_vertex_arrays;
  ds.bound = -1;
  ds.bound_level = -1;
  ds.level_limit = ground_level_limit();
  if (ds.gl) {
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (ds.arrays) {
      glVertexPointer(3, GL_FLOAT, 0, ds.fan_xyz);
      glTexCoordPointer(2, GL_FLOAT, 0, ds.fan_st);
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
  }
  const int n = t->n;
  // ring_origin reads these cells, so they must be set before the rings are marked or a texture is
  // chosen.
  t->camera_cell_x = camera_cell(t->camera[0], t->spacing);
  t->camera_cell_z = camera_cell(t->camera[2], t->spacing);
  t->fan_vertices = 0;
  t->camera_octant = (t->camera[3] >= 0.0f ? 1 : 0) | (t->camera[4] >= 0.0f ? 2 : 0) | (t->camera[5] >= 0.0f ? 4 : 0);

  const int nodes = node_start(n + 1);
  memset(t->node_bits, 0, (size_t)(nodes + 31) / 32 * 4);
  // Nodes down to level n - 6 are always split, so no fan is wider than a 64-tile ground block.
  // With n = 8 these are levels 0 to 2.
  for (int level = 0; level <= n - 6; level++)
    for (int k = node_start(level); k < node_start(level + 1); k++) set_bit(t->node_bits, k);
  // The camera rings: every level whose texture ring exists (b = 0..5); coarser
  // levels are all split above.
  for (int level = n; level >= 1 && n - level <= 5; level--) {
    const int b = n - level;
    int x0, z0;
    ring_origin(t, b, &x0, &z0);
    int c0 = x0, c1 = x0 + 3, r0 = z0, r1 = z0 + 3;
    if (b > 0) {
      int fx0, fz0;
      ring_origin(t, b - 1, &fx0, &fz0);
      // If the finer ring lies flush with this one, the nodes just outside it would have unsplit
      // parents, so the side is widened by one node. For x0 = 3 and fx0 = 6, c0 becomes 2.
      if (2 * x0 == fx0) c0--;
      if (2 * (x0 + 4) == fx0 + 4) c1++;
      if (2 * z0 == fz0) r0--;
      if (2 * (z0 + 4) == fz0 + 4) r1++;
    }
    split_range(t, level, c0, c1, r0, r1);
  }
  // Adds the splits that the errors demand. All bits must be in place before draw_node, because
  // fans look at their neighbours' bits.
  subdivide(t, 0, 0, 0);
  draw_node(&ds, 0, 0, 0);

  if (ds.gl && ds.arrays) {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
  }
  // Wraps to 1, since signed overflow is undefined; 0 does not recur.
  t->frame_counter = t->frame_counter >= INT_MAX ? 1 : t->frame_counter + 1;
}
