/*
 * Checks the packet byte by byte and then its way through a test host. The building tests start
 * from a record whose slots are all full and unterminated, shorten some of them, and look for
 * wrong offsets, text running into the next slot and bytes left unwritten. The forwarding tests
 * use a fake server object to see what was sent, or which traces appear when nothing could be.
 */
#include "module/ChangeAlert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "host/FixedText.h"
#include "tests/support/TestHost.h"
#include "tests/support/TraceCapture.h"

namespace {

template <size_t Width>
void Fill(char16_t (&slot)[Width], char16_t unit) {
  std::fill(std::begin(slot), std::end(slot), unit);
}

// Every text slot filled to its full width with no terminator.
ChangeLogRecord FullRecord() {
  ChangeLogRecord record;
  // Prefix has no field in the packet; if it were copied by mistake, the integer checks at the
  // packet's start would see this value.
  record.Prefix = 0x7F7F7F7F;
  record.ExtraValue = -77;
  record.LogGrade = 3;
  // Each slot gets its own letter, so two slots swapped or overlapping in the packet show up as a
  // wrong unit.
  Fill(record.AddTime, u'a');
  Fill(record.MachineIP, u'b');
  Fill(record.MachineID, u'c');
  Fill(record.ExtraText1, u'd');
  Fill(record.MachineGroupID, u'e');
  Fill(record.UserId, u'f');
  Fill(record.UserGroupId, u'g');
  Fill(record.ExtraText2, u'h');
  return record;
}

// The slot holds `width - 1` copies of `unit` and then only zeros.
::testing::AssertionResult SlotHolds(const unsigned char* bytes, size_t offset, size_t width, char16_t unit,
                                     size_t count) {
  for (size_t i = 0; i < width; ++i) {
    // Copied out with memcpy because the packet is viewed as raw bytes; offset counts bytes while
    // i counts 16-bit units, hence 2 * i.
    char16_t value;
    std::memcpy(&value, bytes + offset + 2 * i, 2);
    const char16_t expected = i < count ? unit : 0;
    if (value != expected) return ::testing::AssertionFailure() << "offset " << offset << " unit " << i;
  }
  return ::testing::AssertionSuccess();
}

TEST(BuildChangeAlert, CopiesEverySlotCutToItsWidthAndNothingSpills) {
  const ChangeLogRecord record = FullRecord();
  const char16_t szId[] = u"0123ABCD-4567-89EF-FEDC-BA9876543210";
  ChangeAlertPacket packet;
  // The packet starts as non-zero garbage, so a byte the builder fails to write cannot pass for a
  // zero.
  std::memset(&packet, 0xEE, sizeof packet);
  BuildChangeAlert(record, szId, packet);

  const auto* bytes = reinterpret_cast<const unsigned char*>(&packet);
  int32_t integers[2];
  std::memcpy(integers, bytes, sizeof integers);
  EXPECT_EQ(integers[0], -77);
  EXPECT_EQ(integers[1], 3);
  EXPECT_EQ(std::u16string(packet.Id), szId);
  // The Id text is 36 units long, which leaves units 36 to 63 as terminator and padding.
  for (size_t i = 36; i < 64; ++i) EXPECT_EQ(packet.Id[i], 0) << i;
  // Offsets follow from the widths: 8 bytes of integers plus 64 Id units of 2 bytes give 136, and
  // 32 more units give 200. The last slot ends at 904 + 1152 = 2056, the packet's size.
  EXPECT_TRUE(SlotHolds(bytes, 136, 32, u'a', 31));
  EXPECT_TRUE(SlotHolds(bytes, 200, 32, u'b', 31));
  EXPECT_TRUE(SlotHolds(bytes, 264, 64, u'c', 63));
  EXPECT_TRUE(SlotHolds(bytes, 392, 64, u'd', 63));
  EXPECT_TRUE(SlotHolds(bytes, 520, 64, u'e', 63));
  EXPECT_TRUE(SlotHolds(bytes, 648, 64, u'f', 63));
  EXPECT_TRUE(SlotHolds(bytes, 776, 64, u'g', 63));
  EXPECT_TRUE(SlotHolds(bytes, 904, 576, u'h', 575));
}

TEST(BuildChangeAlert, ShortTextsLeaveTheRestOfTheirSlotZero) {
  ChangeLogRecord record = FullRecord();
  // Nine units are the eight characters and their terminator.
  std::copy_n(u"10.0.0.1", 9, record.MachineIP); // the units after the terminator stay 'b'
  ChangeAlertPacket packet;
  BuildChangeAlert(record, u"", packet);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&packet);
  EXPECT_EQ(std::u16string(packet.MachineIP), u"10.0.0.1");
  for (size_t i = 8; i < 32; ++i) EXPECT_EQ(packet.MachineIP[i], 0) << i;
  // With a count of 0 the letter is never compared: an empty Id must leave its whole slot zero.
  EXPECT_TRUE(SlotHolds(bytes, 8, 64, u'x', 0));
}

// The packet is every byte what zeroing it and then copying each slot's text
// gives, wherever a slot's terminator is and whatever follows it.
TEST(BuildChangeAlert, EqualsZeroingThenCopyingForEveryTerminatorPlace) {
  const auto end = [](auto& slot, size_t place) {
    // A place at or beyond the slot's width writes nothing and leaves that slot full.
    if (place < std::size(slot)) slot[place] = 0;
  };
  // 576 is the widest slot, so the last pass has every record slot unterminated. The divisors put
  // terminators at different places within one pass: at 60 they fall at 60, 30, 20 and 12.
  for (size_t place = 0; place <= 576; ++place) {
    ChangeLogRecord record = FullRecord();
    end(record.AddTime, place);
    end(record.MachineIP, place / 2);
    end(record.MachineID, place);
    end(record.ExtraText1, place / 3);
    end(record.MachineGroupID, place);
    end(record.UserId, place / 5);
    end(record.UserGroupId, place);
    end(record.ExtraText2, place);
    char16_t szId[64];
    Fill(szId, u'i');
    // The Id is passed by pointer, so it keeps a terminator in every pass; the remainder moves it
    // through units 0 to 63.
    szId[place % 64] = 0;

    ChangeAlertPacket expected;
    // Zeroing matters here because CopyToSlot leaves the units after its terminator untouched.
    std::memset(&expected, 0, sizeof expected);
    expected.ExtraValue = record.ExtraValue;
    expected.LogGrade = record.LogGrade;
    CopyToSlot(expected.Id, szId);
    CopyToSlot(expected.AddTime, SlotText(record.AddTime));
    CopyToSlot(expected.MachineIP, SlotText(record.MachineIP));
    CopyToSlot(expected.MachineID, SlotText(record.MachineID));
    CopyToSlot(expected.ExtraText1, SlotText(record.ExtraText1));
    CopyToSlot(expected.MachineGroupID, SlotText(record.MachineGroupID));
    CopyToSlot(expected.UserId, SlotText(record.UserId));
    CopyToSlot(expected.UserGroupId, SlotText(record.UserGroupId));
    CopyToSlot(expected.ExtraText2, SlotText(record.ExtraText2));

    ChangeAlertPacket packet;
    std::memset(&packet, 0xEE, sizeof packet);
    BuildChangeAlert(record, szId, packet);
    ASSERT_EQ(std::memcmp(&packet, &expected, sizeof packet), 0) << "terminators at " << place;
  }
}

TEST(ForwardChangeAlert, WritesTheWholePacketAndSendsIt) {
  CTestServer server;
  ChangeAlertPacket packet;
  BuildChangeAlert(FullRecord(), u"ID", packet);
  ForwardChangeAlert(server.serverObject, packet);
  const std::vector<CTestPacket*> sent = server.connectManager.Sent();
  ASSERT_EQ(sent.size(), 1u);
  // The bytes must arrive in a single write, not field by field.
  EXPECT_EQ(sent[0]->m_writes, 1);
  ASSERT_EQ(sent[0]->m_data.size(), 2056u);
  EXPECT_EQ(std::memcmp(sent[0]->m_data.data(), &packet, sizeof packet), 0);
}

TEST(ForwardChangeAlert, MissingPacketFactoryOrPacketIsTracedNotSent) {
  CTraceCapture traces;
  CTestServer server;
  ChangeAlertPacket packet{};
  server.serverObject.m_pPacketFactory = nullptr;
  ForwardChangeAlert(server.serverObject, packet);
  // The factory is put back so that the second call gets past the first check and fails at
  // CreatePacket instead.
  server.serverObject.m_pPacketFactory = &server.packetFactory;
  server.packetFactory.m_bFail = true;
  ForwardChangeAlert(server.serverObject, packet);
  EXPECT_TRUE(server.connectManager.Sent().empty());
  using Sequence = std::vector<std::pair<unsigned long, std::string>>;
  // Each trace is captured as two entries, the "[%t]" one before its message, so two failed sends
  // give four.
  EXPECT_EQ(traces.Sequence(),
            (Sequence{{8, "[%t]"},
                      {128, "[CBaseCommand::DoMessage] m_pPacketFactory = NULL, alert not sent.\n"},
                      {8, "[%t]"},
                      {128, "[CBaseCommand::DoMessage] CreatePacket returned NULL, alert not sent.\n"}}));
}

} // namespace
