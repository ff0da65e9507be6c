// Each interface identifier against its published GUID text, in the byte order of the system the
// test is built for: the COM layout on Windows, the text's order elsewhere.

#include <gtest/gtest.h>

#include <string>

#include "guid_bytes.h"
#include "vst3_interfaces.h"

namespace {

using namespace vst3;
using tovrane::vst3test::guidBytes;

// Two independent checks on constants from vst3_interfaces.h. The first walks a table that pairs
// each listed iid with its GUID as text, has guidBytes turn the text into 16 bytes, and compares
// them both directly and through sameUid, so the comparison function is tested along with the
// data. The second pins the result codes, some of which differ between Windows and other systems.
struct PublishedId {
    const char* name;
    Uid uid;
    const char* text;
};

// An interface is checked only if it has a row here, so a new one needs its own.
const PublishedId kIds[] = {
    {"FUnknown", FUnknown::iid, "00000000-0000-0000-C000-000000000046"},
    {"IBStream", IBStream::iid, "C3BF6EA2-3099-4752-9B6B-F9901EE33E9B"},
    {"IPluginBase", IPluginBase::iid, "22888DDB-156E-45AE-8358-B34808190625"},
    {"IPluginFactory", IPluginFactory::iid, "7A4D811C-5211-4A1F-AED9-D2EE0B43BF9F"},
    {"IPluginFactory2", IPluginFactory2::iid, "0007B650-F24B-4C0B-A464-EDB9F00B2ABB"},
    {"IPluginFactory3", IPluginFactory3::iid, "4555A2AB-C123-4E57-9B12-291036878931"},
    {"IComponent", IComponent::iid, "E831FF31-F2D5-4301-928E-BBEE25697802"},
    {"IAudioProcessor", IAudioProcessor::iid, "42043F99-B7DA-453C-A569-E79D9AAEC33D"},
    {"IProcessContextRequirements", IProcessContextRequirements::iid,
     "2A654303-EF76-4E3D-95B5-FE83730EF6D0"},
    {"IParamValueQueue", IParamValueQueue::iid, "01263A18-ED07-4F6F-98C9-D3564686F9BA"},
    {"IParameterChanges", IParameterChanges::iid, "A4779663-0BB6-4A56-B443-84A8466FEB9D"},
    {"IEditController", IEditController::iid, "DCD7BBE3-7742-448D-A874-AACC979C759E"},
    {"IComponentHandler", IComponentHandler::iid, "93A0BEA3-0BD0-45DB-8E89-0B0CC1E46AC6"},
    {"IHostApplication", IHostApplication::iid, "58E595CC-DB2D-4969-8B6A-AF8C36A664E5"},
    {"IAttributeList", IAttributeList::iid, "1E5F0AEB-CC7F-4533-A254-401138AD5EE4"},
    {"IMessage", IMessage::iid, "936F033B-C6C0-47DB-BB08-82F813C1E613"},
    {"IConnectionPoint", IConnectionPoint::iid, "70A4156F-6E6E-4026-9891-48BFAA60D8D1"},
    {"IUnitInfo", IUnitInfo::iid, "3D4BD6B5-913A-4FD2-A886-E768A5EB92C1"},
    {"IProgramListData", IProgramListData::iid, "8683B01F-7B35-4F70-A265-1DEC353AF4FF"},
};

TEST(Vst3InterfaceIds, EachIdIsItsPublishedGuidInThisSystemsByteOrder) {
    for (const PublishedId& id : kIds) {
        // The length is given because an id may contain zero bytes: FUnknown's starts with eight,
        // and a string built from the pointer alone would end at the first.
        EXPECT_EQ(std::string(id.uid.bytes, 16), guidBytes(id.text)) << id.name;
        EXPECT_TRUE(sameUid(guidBytes(id.text).data(), id.uid)) << id.name;
    }
}

TEST(Vst3InterfaceIds, ResultCodesAreThoseOfThisSystem) {
#if defined(_WIN32)
    // The cast lets a negative code be compared with its hex form: as a signed 32-bit number
    // 0x80004002 is -2147467262.
    EXPECT_EQ(static_cast<uint32>(kNoInterface), 0x80004002u);
    EXPECT_EQ(static_cast<uint32>(kInvalidArgument), 0x80070057u);
    EXPECT_EQ(static_cast<uint32>(kNotImplemented), 0x80004001u);
#else
    // Only this one of the three is negative here, so a test for a result below zero would miss
    // the other two.
    EXPECT_EQ(kNoInterface, -1);
    EXPECT_EQ(kInvalidArgument, 2);
    EXPECT_EQ(kNotImplemented, 3);
#endif
    EXPECT_EQ(kResultOk, 0);
    EXPECT_EQ(kResultFalse, 1);
}

} // namespace
