/*
 * Runs the same TPropertyContainerFacade checks over two back ends: a TRegistryIniFile over a
 * TSettingsStore, and a TMemIniFile over a UTF-8 file. For each back end, backEnds() gives a
 * getter for the fixture's long-lived facade, a reopen that persists the data and opens a fresh
 * facade, and a raw writer that goes around the facade. Tests loop over both back ends and tag
 * each failure with the back end's name. They cover defaults, round trips, how stored texts are
 * parsed as numbers, case-insensitive names, and the lifetime of a facade relative to its back
 * end.
 */
#include "platform/suPropertyContainerFacade.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/apIniFile.h"
#include "platform/apSettingsStore.h"
#include "projectfile/apExtendedMemIniFile.h"
#include "support/qvScratchFolderTest.h"

using qv::TIniTextEncoding;
using qv::TMemIniFile;
using qv::TPropertyContainerFacade;
using qv::TRegistryIniFile;
using qv::TSettingsStore;

namespace {

const std::string kFacadeSettingsKey = "\\Software\\Brantel\\Quillavine 8";

// One back end with a facade over it, and a way to see what a fresh reader
// of the same store finds.
struct TBackEnd {
    // Appended to each failure message, so that it shows which back end failed.
    std::string name;
    // Returns the fixture's facade, so writes made through it persist across calls.
    std::function<TPropertyContainerFacade&()> facade;
    // Writes (for the file) and reads the store anew.
    std::function<std::unique_ptr<TPropertyContainerFacade>()> reopen;
    // Stores a raw text the way another writer of the store would.
    std::function<void(const std::string&, const std::string&, const std::string&)> writeRaw;
};

// The members are declared in dependency order: the store, the registry view over it, the memory
// ini, and then the facades over those. Initialisation follows that order, so each reference is
// bound to an object that is already built.
class TFacadeOverBothStores : public qvtest::TScratchFolderTest {
protected:
    TFacadeOverBothStores()
        : FStore(FFolder / "config"), FRegistry(kFacadeSettingsKey, FStore),
          FMem(FFolder / "descriptor.ini", TIniTextEncoding::iteUtf8), FRegistryFacade(FRegistry),
          FMemFacade(FMem) {}

    // Builds a new list on each call. The lambdas capture this, so the list must not outlive the
    // fixture.
    std::vector<TBackEnd> backEnds() {
        return {
            {"settings store", [this]() -> TPropertyContainerFacade& { return FRegistryFacade; },
             [this] {
                 // updateFile alone does not create the store's file, so flush must also run
                 // before a fresh store can read the values back.
                 FRegistry.updateFile();
                 FStore.flush();
                 // The reopened objects are kept in fixture members, so the returned facade's back
                 // end outlives it; the next reopen replaces them.
                 FReopenedStore = std::make_unique<TSettingsStore>(FFolder / "config");
                 FReopenedRegistry = std::make_unique<TRegistryIniFile>(kFacadeSettingsKey, *FReopenedStore);
                 return std::make_unique<TPropertyContainerFacade>(*FReopenedRegistry);
             },
             [this](const std::string& s, const std::string& k, const std::string& v) {
                 FRegistry.writeString(s, k, v);
             }},
            {"in-memory ini", [this]() -> TPropertyContainerFacade& { return FMemFacade; },
             [this] {
                 // Writes descriptor.ini, which the fresh TMemIniFile then loads.
                 FMemFacade.updateFile();
                 FReopenedMem =
                     std::make_unique<TMemIniFile>(FFolder / "descriptor.ini", TIniTextEncoding::iteUtf8);
                 return std::make_unique<TPropertyContainerFacade>(*FReopenedMem);
             },
             [this](const std::string& s, const std::string& k, const std::string& v) {
                 FMem.writeString(s, k, v);
             }},
        };
    }

    TSettingsStore FStore;
    TRegistryIniFile FRegistry;
    TMemIniFile FMem;
    TPropertyContainerFacade FRegistryFacade;
    TPropertyContainerFacade FMemFacade;
    // Back ends built by reopen; each is replaced on the next reopen.
    std::unique_ptr<TSettingsStore> FReopenedStore;
    std::unique_ptr<TRegistryIniFile> FReopenedRegistry;
    std::unique_ptr<TMemIniFile> FReopenedMem;
};

} // namespace

TEST_F(TFacadeOverBothStores, missingValuesGiveTheCallersDefault) {
    for (TBackEnd& b : backEnds()) {
        TPropertyContainerFacade& f = b.facade();
        EXPECT_TRUE(f.ReadBool("none", "flag", true)) << b.name;
        EXPECT_FALSE(f.ReadBool("none", "flag", false)) << b.name;
        EXPECT_EQ(f.ReadInteger("none", "n", -7), -7) << b.name;
        EXPECT_EQ(f.ReadString("none", "t", "dflt"), "dflt") << b.name;
        // Now section "sec" exists, but value "t" is still missing, so the default must come back
        // for a missing value, not only for a missing section.
        f.WriteInteger("sec", "other", 1);
        EXPECT_EQ(f.ReadString("sec", "t", "dflt"), "dflt") << b.name;
        EXPECT_FALSE(f.valueExists("none", "flag")) << b.name;
        EXPECT_FALSE(f.valueExists("sec", "t")) << b.name;
    }
}

TEST_F(TFacadeOverBothStores, valuesRoundTripThroughTheStore) {
    const std::string texts[] = {
        "",          "plain", "Grün und blau", "two\r\nlines", "a=b", "[not a section]",
        "trailing ", "\\~",   "C:\\Palettes\\"};
    for (TBackEnd& b : backEnds()) {
        TPropertyContainerFacade& f = b.facade();
        f.WriteBool("Sec", "yes", true);
        f.WriteBool("Sec", "no", false);
        // The int32 extremes check that sign and full width survive storage.
        f.WriteInteger("Sec", "min", INT32_MIN);
        f.WriteInteger("Sec", "max", INT32_MAX);
        for (size_t i = 0; i < std::size(texts); ++i)
            f.WriteString("Sec", "text" + std::to_string(i), texts[i]);
        const auto again = b.reopen();
        // The writing facade and a freshly reopened one must both agree, and they read with
        // different letter case from the writer's.
        for (TPropertyContainerFacade* reader : {&f, again.get()}) {
            EXPECT_TRUE(reader->ReadBool("sec", "YES", false)) << b.name;
            EXPECT_FALSE(reader->ReadBool("sec", "no", true)) << b.name;
            EXPECT_EQ(reader->ReadInteger("sec", "min", 0), INT32_MIN) << b.name;
            EXPECT_EQ(reader->ReadInteger("sec", "max", 0), INT32_MAX) << b.name;
            for (size_t i = 0; i < std::size(texts); ++i)
                EXPECT_EQ(reader->ReadString("sec", "text" + std::to_string(i), "?"), texts[i])
                    << b.name << " " << i;
            EXPECT_TRUE(reader->valueExists("SEC", "Text0")) << b.name;
        }
    }
}

TEST_F(TFacadeOverBothStores, storedTextsAreReadByTheNumberRules) {
    for (TBackEnd& b : backEnds()) {
        b.writeRaw("s", "two", "2");
        b.writeRaw("s", "word", "yes");
        TPropertyContainerFacade& f = b.facade();
        // The text "2" is a nonzero integer, so it reads as true.
        EXPECT_TRUE(f.ReadBool("s", "two", false)) << b.name;
        // "yes" is not a number, so the caller's default comes back, as both default values show.
        EXPECT_TRUE(f.ReadBool("s", "word", true)) << b.name;
        EXPECT_FALSE(f.ReadBool("s", "word", false)) << b.name;
        EXPECT_EQ(f.ReadInteger("s", "word", 5), 5) << b.name;
    }
    // Only the memory ini is checked for the 0x prefix; it reads "0x1F" as hex 31.
    FMem.writeString("s", "hex", "0x1F");
    EXPECT_EQ(FMemFacade.ReadInteger("s", "hex", 0), 31);
}

TEST_F(TFacadeOverBothStores, valueExistsLeavesTheSettingsStoreWhereItWas) {
    FRegistryFacade.WriteString("a", "k", "1");
    // Asking about a nested section that does not exist must neither create it nor move the
    // registry view's current key.
    EXPECT_FALSE(FRegistryFacade.valueExists("missing\\deeper", "k"));
    EXPECT_TRUE(FRegistryFacade.valueExists("A", "K"));
    FRegistryFacade.WriteString("b", "k", "2");
    // The view is still on its base key, and the write to "b" landed directly under it.
    EXPECT_EQ(FRegistry.getKeyPath(), kFacadeSettingsKey);
    EXPECT_EQ(FStore.readValue(kFacadeSettingsKey + "\\b", "k")->text, "2");
    EXPECT_FALSE(FStore.keyExists(kFacadeSettingsKey + "\\missing"));
}

// updateFile on the settings-store facade does not throw but leaves the store's file unwritten,
// while the memory ini writes its file and clears its modified flag.
TEST_F(TFacadeOverBothStores, updateFileWritesOnlyTheFile) {
    FRegistryFacade.WriteString("a", "k", "1");
    EXPECT_NO_THROW(FRegistryFacade.updateFile());
    EXPECT_FALSE(std::filesystem::exists(FStore.fileOfKey(kFacadeSettingsKey)));
    FMemFacade.WriteString("a", "k", "1");
    FMemFacade.updateFile();
    EXPECT_TRUE(std::filesystem::exists(FFolder / "descriptor.ini"));
    EXPECT_FALSE(FMem.isModified());
}

// Values written through a short-lived facade stay in the back end after the facade is destroyed.
TEST_F(TFacadeOverBothStores, theBackEndOutlivesItsFacade) {
    {
        TPropertyContainerFacade facade(FMem);
        facade.WriteInteger("s", "n", 3);
    }
    EXPECT_EQ(FMem.readInteger("s", "n", 0), 3);
    FMem.updateFile();
    {
        TPropertyContainerFacade facade(FRegistry);
        facade.WriteInteger("s", "n", 4);
    }
    EXPECT_EQ(FRegistry.readInteger("s", "n", 0), 4);
}

// A plain TIniFile also works under the facade, with case-insensitive lookups and a file that a
// new TIniFile reads back.
TEST_F(TFacadeOverBothStores, aPlainIniFileServesAsFileBackEndToo) {
    qv::TIniFile ini(FFolder / "plain.ini");
    TPropertyContainerFacade facade(ini);
    facade.WriteBool("s", "b", true);
    EXPECT_TRUE(facade.valueExists("S", "B"));
    EXPECT_FALSE(facade.valueExists("s", "x"));
    facade.updateFile();
    EXPECT_EQ(qv::TIniFile(FFolder / "plain.ini").readString("s", "b", ""), "1");
}
