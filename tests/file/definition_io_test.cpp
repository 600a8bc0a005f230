// The load and the save through the system's own file layer, as every
// system's layer must give them (these run on Linux and, for the Windows
// layer, under Wine): the bytes byte for byte, nothing left beside the
// file, a file of two names kept one file with no rescue copy left, a
// read-only file refused, what another program saved kept aside, the
// edits not saved kept in NAME.save and then NAME.save.1.
#include "file/definition_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "file/kept_edits.h"
#include "pc/scripted_platform.h"
#include "support/session.h"

namespace vx {
namespace {

using test::DefinitionFileOf;
using test::ErrorOf;
using test::NamesIn;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

class DefinitionIo : public testing::Test {
protected:
    void Use(const std::string& name) { file.FileName = file.path = dir / name; }
    SlotTable Edited(const std::string& title) {
        SlotTable texts = file.slots;
        texts.menu_title = title;
        texts.definition[3] = "Caf\x82 \xCD";
        return texts;
    }
    std::string BytesOf(const std::string& title) {
        std::string bytes = DefinitionFileOf(title);
        bytes.replace(bytes.find("Def 3\r\n"), 7, "Caf\x82 \xCD\r\n");
        return bytes;
    }

    ScratchDir dir;
    ScriptedPlatform machine;
    DefinitionFile file;
};

TEST_F(DefinitionIo, SaveAfterLoadGivesTheBytesAndLeavesNothingBeside) {
    WriteBytes(dir / "menu.def", DefinitionFileOf("Old"));
    Use("menu.def");
    LoadDefinitionFile(machine, file);
    EXPECT_EQ(file.slots.menu_title, "Old");
    WriteDefinitionFile(machine, file, Edited("New"));
    EXPECT_EQ(ReadBytes(dir / "menu.def"), BytesOf("New"));
    // A second save, of what the first wrote, is no other program's save.
    WriteDefinitionFile(machine, file, Edited("Again"));
    EXPECT_EQ(ReadBytes(dir / "menu.def"), BytesOf("Again"));
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"menu.def"});
    EXPECT_TRUE(file.notices.empty());
}

TEST_F(DefinitionIo, AFileOfTwoNamesIsRewrittenInPlaceAndItsCopyGoes) {
    WriteBytes(dir / "menu.def", DefinitionFileOf("Old"));
    std::filesystem::create_hard_link(dir / "menu.def", dir / "other.def");
    Use("menu.def");
    LoadDefinitionFile(machine, file);
    WriteDefinitionFile(machine, file, Edited("New"));
    EXPECT_EQ(ReadBytes(dir / "menu.def"), BytesOf("New"));
    EXPECT_EQ(ReadBytes(dir / "other.def"), BytesOf("New"));
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"menu.def", "other.def"}));
    EXPECT_TRUE(file.kept_by_save.empty());
}

TEST_F(DefinitionIo, ErrorsOfLoadAndSave) {
    WriteBytes(dir / "readonly.def", DefinitionFileOf("R"));
    std::filesystem::permissions(dir / "readonly.def",
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    std::filesystem::create_directory(dir / "adir");
    const struct {
        std::string name;
        bool save;
        int error;
    } cases[] = {
        {"missing.def", false, 53}, {"no/dir/menu.def", false, 76}, {"no/dir/menu.def", true, 76},
        {"adir", false, 75},        {"adir", true, 75},             {"readonly.def", true, 75},
    };
    for (const auto& c : cases) {
        Use(c.name);
        file.last_load = {};
        EXPECT_EQ(ErrorOf([&] {
                      if (c.save) {
                          WriteDefinitionFile(machine, file, NewFileTemplate());
                      } else {
                          LoadDefinitionFile(machine, file);
                      }
                  }),
                  c.error)
            << c.name << (c.save ? " saved" : " loaded");
    }
    EXPECT_EQ(ReadBytes(dir / "readonly.def"), DefinitionFileOf("R"));
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"adir", "readonly.def"}));
}

TEST_F(DefinitionIo, WhatAnotherProgramSavedMeanwhileIsKeptAside) {
    WriteBytes(dir / "menu.def", DefinitionFileOf("Old"));
    Use("menu.def");
    LoadDefinitionFile(machine, file);
    WriteBytes(dir / "menu.def", DefinitionFileOf("Theirs"));
    WriteDefinitionFile(machine, file, Edited("Mine"));
    EXPECT_EQ(ReadBytes(dir / "menu.def"), BytesOf("Mine"));
    EXPECT_EQ(ReadBytes(dir / "menu.def.save"), DefinitionFileOf("Theirs"));
    EXPECT_EQ(file.notices, std::vector<std::string>{OtherSaveKeptNotice(file.path, dir / "menu.def.save")});
}

TEST_F(DefinitionIo, EditsNotSavedAreKeptInNumberedCopies) {
    WriteBytes(dir / "menu.def", DefinitionFileOf("Old"));
    Use("menu.def");
    LoadDefinitionFile(machine, file);
    EXPECT_EQ(KeepUnsavedEdits(file), "");  // nothing edited
    file.slots.menu_title = "Edited";
    EXPECT_EQ(KeepUnsavedEdits(file), dir / "menu.def.save");
    EXPECT_EQ(KeepUnsavedEdits(file), dir / "menu.def.save.1");
    std::string expected = DefinitionFileOf("Edited");
    EXPECT_EQ(ReadBytes(dir / "menu.def.save"), expected);
    EXPECT_EQ(ReadBytes(dir / "menu.def.save.1"), expected);
    EXPECT_EQ(ReadBytes(dir / "menu.def"), DefinitionFileOf("Old"));
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"menu.def", "menu.def.save", "menu.def.save.1"}));
}

}  // namespace
}  // namespace vx
