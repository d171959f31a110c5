// The machine identifier in the per-user key store (the Linux store, in a
// scratch folder) and its text form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/posix_platform.h"
#include "report/byte_buffer.h"
#include "report/machine_identity.h"
#include "scoped_env.h"
#include "scratch_folder.h"
#include "tests/support/memory_platform.h"

namespace hs {
namespace {

// The real per-user store, with a counting UUID source and a switch that
// makes the key fail to open.
class IdentityPlatform : public test::MemoryPlatform {
public:
    // First byte of the next UUID. NewUuid counts up from it, so 0x10 gives the bytes 10, 11 and
    // so on to 1F.
    unsigned char nextUuid = 0x10;
    int uuidsMade = 0;
    bool keyFails = false;
    bool NewUuid(unsigned char* out) override {
        ++uuidsMade;
        for (int i = 0; i < 16; ++i) out[i] = static_cast<unsigned char>(nextUuid + i);
        // The step equals the id's length, so two ids made in a row share no byte and a test can
        // tell which call made the one it sees.
        nextUuid = static_cast<unsigned char>(nextUuid + 0x10);
        return true;
    }
    KeyHandle CreateUserKey(const char* path) override {
        return keyFails ? nullptr : MemoryPlatform::CreateUserKey(path);
    }
};

class MachineIdentityTest : public ::testing::Test {
protected:
    // TearDown puts the returned platform back; `fake` is a member of the fixture, so the global
    // pointer must not outlive it.
    void SetUp() override { previous_ = SetPlatform(&fake); }
    void TearDown() override { SetPlatform(previous_); }

    std::string Handler() {
        ByteBuffer out;
        EXPECT_EQ(MachineIdHandler(nullptr, &out, nullptr), Continue);
        return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    }
    // A failed ASSERT here leaves only Store, not the calling test, which then runs on with the
    // failure already recorded.
    void Store(ValueType type, const std::string& bytes) {
        KeyHandle key = fake.CreateUserKey(kMachineIdKey);
        ASSERT_NE(key, nullptr);
        ASSERT_TRUE(fake.SetValue(key, kMachineIdValue, type, bytes.data(),
                                  static_cast<std::uint32_t>(bytes.size())));
        fake.CloseKey(key);
    }
    // Type and bytes of the stored value; type Other when there is none.
    std::pair<ValueType, std::string> Stored() {
        // The value is read under a literal name, not kMachineIdValue, so a constant changed to
        // another name shows up here as a missing value.
        KeyHandle key = fake.CreateUserKey(kMachineIdKey);
        char data[64] = {};
        ValueType type = ValueType::Other;
        // Goes in as the room in `data` and comes back as the value's length, which the returned
        // string is built from.
        std::uint32_t size = sizeof data;
        const bool found = key && fake.QueryValue(key, "dataid", &type, data, &size);
        if (key) fake.CloseKey(key);
        return found ? std::make_pair(type, std::string(data, size))
                     : std::make_pair(ValueType::Other, std::string());
    }

    test::ScratchFolder scratch;
    // Must follow `scratch`: members are initialised in the order of declaration, and this one
    // builds its path from it.
    test::ScopedEnv config{"XDG_CONFIG_HOME", scratch / "config"};
    IdentityPlatform fake;

private:
    Platform* previous_ = nullptr;
};

std::string Bytes(unsigned char first) {
    std::string s;
    for (int i = 0; i < 16; ++i) s += static_cast<char>(first + i);
    return s;
}

// A second UUID would start with 20, so the same text twice and a count of 1 show that the later
// call read the stored bytes.
TEST_F(MachineIdentityTest, TheFirstReportStoresANewIdAndLaterOnesShowTheSame) {
    EXPECT_EQ(Handler(), "101112131415161718191A1B1C1D1E1F");
    EXPECT_EQ(Stored(), std::make_pair(kValueBinary, Bytes(0x10)));
    EXPECT_EQ(Handler(), "101112131415161718191A1B1C1D1E1F");
    EXPECT_EQ(fake.uuidsMade, 1);
}

// The bytes are 00, 11, 22 up to FF, so the text shows where each one went. The usual GUID text
// would swap the first fields and begin with 33221100.
TEST_F(MachineIdentityTest, StoredBytesAreShownInStoredOrder) {
    std::string id;
    for (int i = 0; i < 16; ++i) id += static_cast<char>(i * 0x11);
    Store(kValueBinary, id);
    EXPECT_EQ(Handler(), "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(fake.uuidsMade, 0);
}

TEST_F(MachineIdentityTest, AValueOfAnotherTypeOrSizeCountsAsAbsentAndIsReplaced) {
    struct Case {
        const char* what;
        ValueType type;
        std::string bytes;
    };
    // The text value is 15 letters and a null, 16 bytes in all, so its type alone disqualifies it.
    for (const Case& c : {Case{"8 binary bytes", kValueBinary, std::string(8, '\x01')},
                          Case{"17 binary bytes", kValueBinary, std::string(17, '\x01')},
                          Case{"16 bytes of text", kValueText, std::string(15, 'a') + '\0'},
                          Case{"empty", kValueBinary, std::string()}}) {
        SCOPED_TRACE(c.what);
        Store(c.type, c.bytes);
        // Taken before Handler runs, because NewUuid moves it on.
        const unsigned char next = fake.nextUuid;
        const std::string shown = Handler();
        ASSERT_EQ(shown.size(), 32u);
        EXPECT_EQ(Stored(), std::make_pair(kValueBinary, Bytes(next)));
        EXPECT_EQ(Handler(), shown);  // and kept from then on
    }
}

TEST_F(MachineIdentityTest, WithoutTheKeyEveryReportGetsAFreshId) {
    fake.keyFails = true;
    const std::string first = Handler();
    const std::string second = Handler();
    EXPECT_EQ(first, "101112131415161718191A1B1C1D1E1F");
    EXPECT_EQ(second, "202122232425262728292A2B2C2D2E2F");
    // Stored also gives Other when the key does not open, so the check would prove nothing with
    // the switch still on.
    fake.keyFails = false;
    EXPECT_EQ(Stored().first, ValueType::Other);  // nothing stored
}

// The Windows layout swaps the bytes of the third field, which moves the version digit from byte 6
// to byte 7. Byte 8 is not swapped and must lie between 0x80 and 0xBF.
TEST(RandomUuidTest, LinuxUuidsAreRandomVersionFourInWindowsLayout) {
    posix::PosixPlatform sys;
    unsigned char a[16], b[16];
    ASSERT_TRUE(sys.NewUuid(a));
    ASSERT_TRUE(sys.NewUuid(b));
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    for (const unsigned char* id : {a, b}) {
        EXPECT_EQ(id[7] >> 4, 4);       // high half of the little-endian third field
        EXPECT_EQ(id[8] & 0xC0, 0x80);  // the variant bits
    }
}

}  // namespace
}  // namespace hs
