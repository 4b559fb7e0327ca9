// Skin lists built from the file index: loose files and archive members, matching and
// non-matching names, normal and specular maps, and the four skin choices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/search.h"
#include "files/stream.h"
#include "game/settings.h"
#include "support/files_roots.h"
#include "support/settings_reset.h"
#include "ui/skins.h"

namespace {

class Skins : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_restore_defaults();
    roots = std::make_unique<files_temp_roots>();
    const char* loose[] = {
        "rider_body-alt1.png",
        "rider_body-alt1_norm.png",    // normal map: never an option
        "rider_body-alt1_spec.png",    // specular map: never an option
        "rider_body-.png",             // the prefix alone: an empty option text
        "rider_body-red.jpg",          // not a PNG
        "rider_body-blue.PNG",         // the suffix is matched with its case
        "xrider_body-green.png",       // the last component must begin with the prefix
        "rider_body-alt2.png.bak",
        "bikes/rider_body-red.png",    // same last component in two folders: two options
        "other/rider_body-red.png",
        "rider_body-/nested.png",      // the prefix is a folder here, not the file's start
        "rider_head-alt1.png",
        "crf250-alt1.png",
        "crf250.png",                  // the default texture has no "-"
        "kx125-alt1.png",
        "yz250f_se-alt1.png",
        "yz250f-alt1.png",
    };
    for (const char* name : loose) ASSERT_TRUE(files_write(roots->install + name, "png"));
    ASSERT_TRUE(files_write(roots->install + "skins.saf",
                            files_archive({{"wheels-gold.png", "png"}, {"wheels-gold_norm.png", "png"}})));
  }
  void TearDown() override {
    for (skin_list* l : made) {
      free(l->names.items);
      free(l->paths.items);
      delete l;
    }
    roots.reset();
  }
  // A list of the test's own, freed at the end.
  skin_list& fresh_list() {
    made.push_back(new skin_list{});
    return *made.back();
  }

  static std::vector<std::string> texts(const skin_strings& list) {
    std::vector<std::string> v;
    for (int i = 0; i < list.count; i++) v.push_back(list.items[i] ? list.items[i] : "(none)");
    return v;
  }

  std::unique_ptr<files_temp_roots> roots;
  std::vector<skin_list*> made;
};

TEST_F(Skins, ListForAPrefix) {
  skin_list& l = fresh_list();
  list_skins(&l.paths, &l.names, "rider_body-");
  // In file-index order (byte order of the full names).
  EXPECT_EQ(texts(l.names), (std::vector<std::string>{"default", "red", "red", "", "alt1"}));
  EXPECT_EQ(texts(l.paths), (std::vector<std::string>{"(none)", "@bikes/rider_body-red.png", "@other/rider_body-red.png",
                                                      "@rider_body-.png", "@rider_body-alt1.png"}));
}

TEST_F(Skins, ArchiveMembersAndPrefixesThatAreNotPrefixesOfOthers) {
  skin_list& l = fresh_list();
  list_skins(&l.paths, &l.names, "wheels-");
  EXPECT_EQ(texts(l.names), (std::vector<std::string>{"default", "gold"}));
  EXPECT_EQ(texts(l.paths), (std::vector<std::string>{"(none)", "@wheels-gold.png"}));
  // "yz250f-" does not take the "yz250f_se-" skins, and the reverse.
  list_skins(&l.paths, &l.names, "yz250f-");
  EXPECT_EQ(texts(l.names), (std::vector<std::string>{"default", "alt1"}));
  EXPECT_EQ(texts(l.paths)[1], "@yz250f-alt1.png");
  list_skins(&l.paths, &l.names, "yz250f_se-");
  EXPECT_EQ(texts(l.paths), (std::vector<std::string>{"(none)", "@yz250f_se-alt1.png"}));
}

TEST_F(Skins, NoMatchingFilesLeavesOnlyDefaultAndRebuildingEmptiesFirst) {
  skin_list& l = fresh_list();
  list_skins(&l.paths, &l.names, "rider_body-");
  list_skins(&l.paths, &l.names, "rm125-");
  EXPECT_EQ(texts(l.names), (std::vector<std::string>{"default"}));
  EXPECT_EQ(texts(l.paths), (std::vector<std::string>{"(none)"}));
}

TEST_F(Skins, ManySkinsGrowTheList) {
  for (int i = 0; i < 40; i++)
    ASSERT_TRUE(files_write(roots->install + "many/rm125-s" + std::to_string(100 + i) + ".png", "png"));
  skin_list& l = fresh_list();
  list_skins(&l.paths, &l.names, "rm125-");
  ASSERT_EQ(l.names.count, 41);
  EXPECT_EQ(l.paths.count, 41);
  EXPECT_STREQ(l.names.items[40], "s139");
  EXPECT_STREQ(l.paths.items[1], "@many/rm125-s100.png");
}

TEST_F(Skins, TheFourChoicesAndTheBikeList) {
  setting_bike.index = 14;  // kx125
  setting_rider_texture.index = 7;  // stale index from an earlier list
  skin_choices_build();
  EXPECT_EQ(setting_rider_texture.count, 5);
  EXPECT_EQ(setting_rider_texture.index, 0);
  EXPECT_EQ(setting_rider_texture.options, skins_rider_body.names.items);
  EXPECT_EQ(setting_head_texture.count, 2);
  EXPECT_EQ(setting_wheel_texture.count, 2);
  EXPECT_EQ(setting_bike_texture.count, 2);
  EXPECT_STREQ(skin_path(&skins_bike, 1), "@kx125-alt1.png");
  EXPECT_EQ(skin_path(&skins_bike, 0), nullptr);  // "default": the model's own texture
  EXPECT_EQ(skin_path(&skins_bike, 2), nullptr);  // outside the list
  EXPECT_EQ(skin_path(&skins_bike, -1), nullptr);

  // A change of bike, even to another year of the same make, resets the graphics.
  setting_bike.index = 0;  // crf250(2009)
  skins_rebuild_bike();
  setting_bike_texture.index = 1;
  setting_bike.index = 4;  // crf250(2008)
  skins_rebuild_bike();
  EXPECT_EQ(setting_bike_texture.index, 0);
  EXPECT_EQ(setting_bike_texture.count, 2);
  EXPECT_STREQ(skin_path(&skins_bike, 1), "@crf250-alt1.png");
}

TEST(SkinPrefixes, OnePerBikeOption) {
  const char* expected[bike_choice_count] = {"crf250-", "kx250f-", "rmz250-", "yz250f-", "crf250-", "kx250f-",
                                             "rmz250-", "yz250f-", "crf250-", "kx250f-", "rmz250-", "yz250f-",
                                             "yz250f_se-", "cr125-", "kx125-", "rm125-", "yz125-"};
  for (int i = 0; i < bike_choice_count; i++) EXPECT_STREQ(bike_skin_prefix(i), expected[i]) << i;
  EXPECT_EQ(bike_skin_prefix(-1), nullptr);
  EXPECT_EQ(bike_skin_prefix(bike_choice_count), nullptr);
}

// The shipped archive holds alt1..alt3 for every prefix of the skin choices and of the
// robot roster, so every skin choice has options and the roster's textures exist.
TEST(ShippedSkins, EveryPrefixHasItsSkins) {
  files_temp_roots roots;
  std::string archive = KV_ARCHIVE_PATH;
  setenv("QZ_HOME", archive.substr(0, archive.rfind('/')).c_str(), 1);
  file_layer_reset();
  const char* prefixes[] = {"rider_body-", "rider_head-", "wheels-", "crf250-", "kx250f-", "rmz250-", "yz250f-",
                            "yz250f_se-", "cr125-", "kx125-", "rm125-", "yz125-"};
  skin_list l = {};
  for (const char* prefix : prefixes) {
    SCOPED_TRACE(prefix);
    list_skins(&l.paths, &l.names, prefix);
    std::vector<std::string> names;
    for (int i = 0; i < l.names.count; i++) names.push_back(l.names.items[i]);
    EXPECT_EQ(names, (std::vector<std::string>{"default", "alt1", "alt2", "alt3"}));
    for (int i = 1; i < l.paths.count; i++) {
      stream* s = stream_open(l.paths.items[i], "rb");
      ASSERT_NE(s, nullptr) << l.paths.items[i];
      unsigned char sig[8] = {};
      EXPECT_EQ(stream_read(s, sig, 8), 8);
      EXPECT_EQ(memcmp(sig, "\x89PNG\r\n\x1a\n", 8), 0) << l.paths.items[i];
      stream_close(s);
    }
  }
  free(l.names.items);
  free(l.paths.items);
}

}  // namespace
