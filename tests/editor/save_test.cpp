// Saving the edited track and reading it back through the track loader, and the
// POV-Ray export's structure: statue models declared once, the statue and billboard
// unions, texture types, identifiers and the ground height field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "files/stream.h"
#include "game/mainloop.h"
#include "render/mesh.h"
#include "support/editor_fixture.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "track/track_objects.h"

namespace {

using EditorSave = EditorTrack;

// Counts every position where the text starts, overlaps included, because the search resumes one
// character after each hit: "aa" in "aaa" gives 2.
int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

TEST_F(EditorSave, SavedTrackLoadsBackWithTheEdits) {
  mouse_at(256, 256);
  stroke(1);  // raise 8 ft
  // Read before the save, so the reloaded terrain can be compared with what the stroke really
  // produced.
  float raised = height(128, 128);
  checkpoints[1].x = 111;
  checkpoints[1].z = 222;
  editor_state.selected_billboard = first_saved_billboard;
  editor_state.editor_mode = mode_billboards;
  mouse_at(300, 300);
  stroke(0);
  // The counts are taken after the edits instead of being written as numbers, so the test holds
  // however many billboards and statues the fixture's track starts with.
  int billboards_after = billboard_count;
  editor_state.selected_statue = first_saved_statue;
  editor_state.editor_mode = mode_statues;
  editor_key('d', 1);
  int statues_after = statue_count;
  gradient_new();
  EXPECT_EQ(editor_key('s', 1), 1);
  EXPECT_STREQ(editor_state.editor_status, "Saved!");
  for (const char* f : {"billboards", "timing_gates", "terrain.hf", "terrain.png", "statues", "edinfo"})
    EXPECT_TRUE(files_exists(roots.home + "testtrack/" + f)) << f;
  EXPECT_FALSE(files_exists(roots.home + "testtrack/edinfo.tmp"));

  // Loading replaces the edited state, so everything checked from here on has gone through the
  // files. The assert stops the test here, since the array indexes below need a loaded track.
  ASSERT_EQ(load(), 1);
  EXPECT_FLOAT_EQ(checkpoints[1].x, 111);
  EXPECT_FLOAT_EQ(checkpoints[1].z, 222);
  EXPECT_EQ(billboard_count, billboards_after);
  // New objects are expected at the end of their arrays, so the last entry must carry the x of 300
  // where the mouse stood.
  EXPECT_FLOAT_EQ(billboards[billboard_count - 1].x, 300);
  EXPECT_EQ(statue_count, statues_after);
  EXPECT_FLOAT_EQ(statues[statue_count - 1].x, 300);
  const terrain* t = editor_state.terrain;
  // Heights come back rounded to one of 65535 steps between the lowest and highest point, so they
  // may differ by one step. With a range of 65.535 the step is 0.001 and the tolerance 0.00101;
  // the extra hundredth absorbs float rounding.
  EXPECT_NEAR(height(128, 128), raised, (t->max_height - t->min_height) / 65535.0f * 1.01f);
  EXPECT_EQ(editor_state.gradient_count, 1);
}

// "Saved!" only when every file was written; otherwise the status names each file that
// was not (a folder in the way of its temporary file), and the other writers still run.
TEST_F(EditorSave, StatusNamesEveryFileThatWasNotWritten) {
  struct Case {
    std::vector<std::string> blocked;  // temporary files with a folder in the way
    const char* status;
  } cases[] = {
      {{}, "Saved!"},
      {{"billboards"}, "Save failed: billboards"},
      {{"timing_gates"}, "Save failed: timing_gates"},
      {{"terrain.hf"}, "Save failed: terrain"},
      {{"statues"}, "Save failed: statues"},
      {{"edinfo"}, "Save failed: edinfo"},
      {{"billboards", "shadingx2.ppm", "edinfo"}, "Save failed: billboards, terrain, edinfo"},
  };
  const std::string folder = roots.home + "testtrack/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    std::error_code ec;
    // Files left by the previous case would satisfy the existence checks below, so each case
    // starts without the folder. With the error code argument a failure does not throw, and a
    // missing folder is no error.
    std::filesystem::remove_all(folder, ec);
    // Writing a file x beneath the temporary name turns that name into a folder, which the writer
    // then cannot open as a file.
    for (const std::string& f : c.blocked) ASSERT_TRUE(files_write(folder + f + ".tmp/x", "x"));
    // The key returns 1 whether or not the save worked; only the status tells the two apart.
    EXPECT_EQ(editor_key('s', 1), 1);
    EXPECT_STREQ(editor_state.editor_status, c.status);
    // Terrain is left out because its status name covers several files: blocking either terrain.hf
    // or shadingx2.ppm reports "terrain".
    for (const char* f : {"billboards", "timing_gates", "statues", "edinfo"}) {
      bool blocked = std::find(c.blocked.begin(), c.blocked.end(), f) != c.blocked.end();
      EXPECT_EQ(files_exists(folder + f), !blocked) << f;
    }
  }
}

// A file that cannot take the written data's place (a folder has its name) fails the
// save, and its temporary file does not stay behind in the track folder.
TEST_F(EditorSave, AFailedRenameLeavesNoTemporaryFile) {
  const std::string folder = roots.home + "testtrack/";
  // Here the folder takes the final name and not the temporary one, so the data can be written and
  // only the last step, the rename, fails.
  ASSERT_TRUE(files_write(folder + "statues/x", "x"));
  EXPECT_EQ(editor_key('s', 1), 1);
  EXPECT_STREQ(editor_state.editor_status, "Save failed: statues");
  EXPECT_FALSE(files_exists(folder + "statues.tmp"));
  // The obstructing folder must keep its content: a failed save may not clear the way by deleting
  // it.
  EXPECT_TRUE(files_exists(folder + "statues/x"));
  EXPECT_TRUE(files_exists(folder + "billboards"));
}

// Adds a one-triangle model to the editor fixture, so the exported mesh text is short enough to
// compare literally. The model's pointers lead into this object's own arrays, so statues may use
// it only while the fixture lives.
struct EditorPov : EditorTrack {
  model mesh{};
  float positions[9] = {0, 0, 0, 1, 0, 0, 0, 2, 0};
  float normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  float texcoords[6] = {0, 0, 1, 0, 0, 1};
  int triangles[3] = {0, 1, 2};
  void SetUp() override {
    EditorTrack::SetUp();
    mesh.name = "@models/tree2.ym";
    mesh.vertex_count = 3;
    mesh.triangle_count = 1;
    mesh.positions = positions;
    mesh.normals = normals;
    mesh.texcoords = texcoords;
    mesh.triangles = triangles;
  }
  void TearDown() override {
    // The statues point at a member of this fixture, so they are detached before the base teardown
    // runs and can meet a mesh it does not own.
    for (int k = 0; k < statue_count; k++) statues[k].mesh = nullptr;
    EditorTrack::TearDown();
  }
  // Exports through the same key a user presses and returns the written file. A failed export is
  // recorded but does not stop the caller, whose text checks then run on whatever was read.
  std::string pov() {
    editor_key('p', 1);
    EXPECT_STREQ(editor_state.editor_status, "Pov!");
    return files_slurp(roots.home + "testtrack/track.pov");
  }
};

TEST_F(EditorPov, SharedModelsAreDeclaredOnce) {
  ASSERT_GE(statue_count, 3);
  for (int k = 0; k < 3; k++) {
    statues[k].mesh = &mesh;
    statues[k].model_file = "@models/tree2.ym";
    statues[k].texture = 0;
  }
  // The three textures cover a ppm with a leading @, a png without one, and none at all. The model
  // is shared, so one declaration serves three objects, while only two of them get a texture
  // block.
  statues[0].texture_file = "@t/wall.ppm";
  statues[1].texture_file = "a.png";
  statues[2].texture_file = nullptr;
  for (int k = 3; k < statue_count; k++) statues[k].mesh = nullptr;
  float* o = statues[0].orientation;
  // Nine different values make a swapped row and column visible: 1 to 9 must come out as
  // 1,4,7,2,5,8,3,6,9, the transposed matrix.
  for (int k = 0; k < 9; k++) o[k] = (float)(k + 1);
  std::string text = pov();
  EXPECT_EQ(count_of(text, "#declare _tree2 = mesh2 {\n"), 1);
  // Position 0 means the mesh declaration opens the file, ahead of the union that refers to it.
  EXPECT_EQ(text.find("#declare _tree2 = mesh2 {\n\tvertex_vectors {\n\t\t3\n\t\t<0.000000,0.000000,0.000000>,\n"), 0u);
  // The last vector of a list has no comma after it, unlike the ones before.
  EXPECT_NE(text.find("\t\t<0.000000,2.000000,0.000000>\n\t}\n\tnormal_vectors {\n\t\t3\n"), std::string::npos);
  EXPECT_NE(text.find("\tuv_vectors {\n\t\t3\n\t\t<0.000000,0.000000>,\n"), std::string::npos);
  EXPECT_NE(text.find("\tface_indices {\n\t\t1\n\t\t<0,1,2>\n\t}\n}\n"), std::string::npos);
  EXPECT_EQ(count_of(text, "\tobject {\n\t\t_tree2\n"), 3);
  EXPECT_NE(text.find("\t\ttexture { uv_mapping pigment { image_map { ppm \"t/wall.ppm\"} } scale <1,-1,1> }\n"),
            std::string::npos);
  EXPECT_NE(text.find("image_map { png \"a.png\"}"), std::string::npos);
  EXPECT_EQ(count_of(text, "\t\ttexture {"), 2);
  EXPECT_NE(text.find("\t\tmatrix <1.000000,4.000000,7.000000,2.000000,5.000000,8.000000,3.000000,6.000000,"
                      "9.000000,0,0,0>\n"),
            std::string::npos);
  EXPECT_NE(text.find("#declare statues = union {\n"), std::string::npos);
  EXPECT_NE(text.find("#declare billboards = union {\n"), std::string::npos);
  // The track's billboards call a macro named after their texture.
  EXPECT_GE(count_of(text, "object {\n\t_tree()\n\ttranslate <"), 2);
  const terrain* t = editor_state.terrain;
  char ground[400];
  // A POV-Ray height field fills a unit cube, so it is stretched by the height range and then
  // moved to the lowest point: heights from -10 to 30 give a scale of 40 and a shift of -10. The
  // first scale and translate mirror z inside the cube, taking 0.25 to 0.75.
  snprintf(ground, sizeof ground,
           "#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n"
           "\tscale <%f,%f,%f>\n\ttranslate <0,%f,0>\n}\n",
           t->world_size, t->max_height - t->min_height, t->world_size, t->min_height);
  EXPECT_NE(text.find(ground), std::string::npos);
  EXPECT_FALSE(files_exists(roots.home + "testtrack/track.pov.tmp"));
}

TEST_F(EditorPov, ExportThatCannotBeWrittenSaysSo) {
  ASSERT_TRUE(files_write(roots.home + "testtrack/track.pov.tmp/x", "x"));
  EXPECT_EQ(editor_key('p', 1), 1);
  EXPECT_STREQ(editor_state.editor_status, "Export failed: track.pov");
  EXPECT_FALSE(files_exists(roots.home + "testtrack/track.pov"));
  std::error_code ec;
  std::filesystem::remove_all(roots.home + "testtrack/track.pov.tmp", ec);
  // Once the obstacle is gone the next export must succeed, so a failure leaves nothing behind
  // that blocks later ones.
  EXPECT_NE(pov().find("#declare ground = "), std::string::npos);
}

TEST_F(EditorPov, NoStatuesNoStatueDeclarations) {
  for (int k = 0; k < statue_count; k++) {
    // Freed by hand because a count of 0 hides these entries from any later loop over the statues.
    free(statues[k].shape_instance);
    statues[k].shape_instance = nullptr;
    statues[k].mesh = nullptr;
  }
  statue_count = 0;
  std::string text = pov();
  EXPECT_EQ(text.find("mesh2"), std::string::npos);
  EXPECT_EQ(text.find("#declare statues"), std::string::npos);
  // With no statues the billboard union moves to the very start of the file.
  EXPECT_EQ(text.find("#declare billboards = union {\n"), 0u);
  EXPECT_NE(text.find("#declare ground = height_field {"), std::string::npos);
}

// The rows show the folder, the leading @ and the last extension dropped, and other punctuation
// turned into underscores. Names with anything but letters gain a leading underscore:
// "@a.b/c-d.e.png" becomes "_c_d_e", while "@rock.ym" stays "rock".
TEST_F(EditorPov, Identifiers) {
  struct {
    const char* name;
    const char* id;
  } rows[] = {{"@models/tree2.ym", "_tree2"}, {"5pine.ym", "_5pine"}, {"pine", "pine"},
              {"@a.b/c-d.e.png", "_c_d_e"},    {"x/9.ym", "_9"},       {"@rock.ym", "rock"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string path = roots.home + "id.txt";
    stream* s = stream_open(path.c_str(), "wb");
    ASSERT_NE(s, nullptr);
    pov_identifier(s, r.name);
    // Closed before the file is read back, so buffered output has reached it.
    stream_close(s);
    EXPECT_EQ(files_slurp(path), r.id);
  }
}

}  // namespace
