/*
 * Splits the work between two interfaces that share list ids. A host walks units and program lists
 * by index through IUnitInfo, which fills the two records, then uses the ids found there to ask
 * for a program's name or attributes. The same ids select a list in IProgramListData, which moves
 * one program's data through an IBStream.
 */
#pragma once

// Units and program lists: how a controller offers named programs (factory presets) that the host
// lists and selects through a program-change parameter, and how the host hands a program's data.

#include "funknown.h"

namespace vst3 {

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    // Joins a unit to its list: it is matched against ProgramListInfo::id, not against a list
    // index.
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

class IUnitInfo : public FUnknown {
  public:
    virtual int32 PLUGIN_API getUnitCount() = 0;
    virtual tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 PLUGIN_API getProgramListCount() = 0;
    virtual tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    // From here lists are named by id, not index. The String128 parameter decays to a pointer, so
    // an implementation must itself stay within 128 units, terminator included.
    virtual tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex,
                                              String128 name) = 0;
    virtual tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex,
                                              CString attributeId, String128 attributeValue) = 0;
    // The answer is the result code: kResultTrue is 0, so compare with it instead of testing for
    // non-zero.
    virtual tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex,
                                                   int16 midiPitch, String128 name) = 0;
    virtual UnitID PLUGIN_API getSelectedUnit() = 0;
    virtual tresult PLUGIN_API selectUnit(UnitID unitId) = 0;
    virtual tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex,
                                            int32 channel, UnitID& unitId) = 0;
    virtual tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex,
                                                  IBStream* data) = 0;

    static constexpr Uid iid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
};

class IProgramListData : public FUnknown {
  public:
    virtual tresult PLUGIN_API programDataSupported(ProgramListID listId) = 0;
    virtual tresult PLUGIN_API getProgramData(ProgramListID listId, int32 programIndex,
                                              IBStream* data) = 0;
    virtual tresult PLUGIN_API setProgramData(ProgramListID listId, int32 programIndex,
                                              IBStream* data) = 0;

    static constexpr Uid iid = makeUid(0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF);
};

// 4 + 4 + 256 + 4 = 268 bytes; no member needs more than 4-byte alignment, so there is no padding.
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, programListId) == 264,
              "UnitInfo layout");
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260,
              "ProgramListInfo layout");

} // namespace vst3
