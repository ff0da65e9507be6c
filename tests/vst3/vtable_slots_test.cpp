// The method table of every interface in its published order: a pointer to a virtual member in
// the Itanium C++ ABI, which GCC and clang use on Linux and MinGW-w64 alike, holds one plus the
// method's byte offset in the table, so the slot each method occupies can be read from it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "vst3_interfaces.h"

namespace {

using namespace vst3;

// Checks the binary layout of the interfaces without creating an object: slotOf turns a pointer to
// a virtual method into its index in the method table, and expectSlotsFrom compares a list of such
// indexes with a consecutive run. The test passes one list per interface or inheritance chain,
// starting at the first slot after the inherited methods. A method inserted, removed or moved in
// the header shifts the slots after it and fails here, where a caller built against the published
// order would reach the wrong method.
template <typename Method> std::size_t slotOf(Method method) {
    // A compiler with another layout, such as MSVC with its one-word pointer for simple classes,
    // stops here instead of yielding meaningless slots.
    static_assert(sizeof(Method) == 2 * sizeof(std::uintptr_t), "Itanium member pointer");
    // The first word locates the method; the second is the adjustment to the object pointer, which
    // the slot does not depend on.
    std::uintptr_t words[2];
    // A member pointer cannot be cast to an integer, so its bytes are copied.
    std::memcpy(words, &method, sizeof words);
    // With 8-byte pointers, the third method lies at byte offset 16 and is stored as 17: (17 - 1)
    // / 8 gives slot 2. This holds for virtual methods only, since a non-virtual one stores its
    // address.
    return (words[0] - 1) / sizeof(void*);
}

// The slots of methods listed in their published order, which must follow one another from
// first on.
void expectSlotsFrom(std::size_t first, const std::vector<std::size_t>& slots, const char* name) {
    for (std::size_t k = 0; k < slots.size(); ++k) {
        // The number in the message is the position in the list, not the slot: method 2 of a list
        // that starts at 5 belongs in slot 7.
        EXPECT_EQ(slots[k], first + k) << name << " method " << k;
    }
}

TEST(Vst3VtableSlots, EveryInterfaceHasItsMethodsInThePublishedOrder) {
    // These take slots 0 to 2, which is why interfaces derived directly from FUnknown start at 3.
    // A virtual destructor declared ahead of them would take two slots in this ABI and move
    // everything.
    expectSlotsFrom(
        0,
        {slotOf(&FUnknown::queryInterface), slotOf(&FUnknown::addRef), slotOf(&FUnknown::release)},
        "FUnknown");
    expectSlotsFrom(3,
                    {slotOf(&IBStream::read), slotOf(&IBStream::write), slotOf(&IBStream::seek),
                     slotOf(&IBStream::tell)},
                    "IBStream");
    // Slots 3 and 4, so the interfaces built on IPluginBase start at 5.
    expectSlotsFrom(3, {slotOf(&IPluginBase::initialize), slotOf(&IPluginBase::terminate)},
                    "IPluginBase");
    // One run covers the whole chain, each version adding its methods after the last:
    // IPluginFactory has 3 to 6, IPluginFactory2 has 7, IPluginFactory3 has 8 and 9.
    expectSlotsFrom(3,
                    {slotOf(&IPluginFactory::getFactoryInfo), slotOf(&IPluginFactory::countClasses),
                     slotOf(&IPluginFactory::getClassInfo), slotOf(&IPluginFactory::createInstance),
                     slotOf(&IPluginFactory2::getClassInfo2),
                     slotOf(&IPluginFactory3::getClassInfoUnicode),
                     slotOf(&IPluginFactory3::setHostContext)},
                    "IPluginFactory3");
    // Three slots from FUnknown and two from IPluginBase come first, so these nine run from 5 to
    // 13.
    expectSlotsFrom(5,
                    {slotOf(&IComponent::getControllerClassId), slotOf(&IComponent::setIoMode),
                     slotOf(&IComponent::getBusCount), slotOf(&IComponent::getBusInfo),
                     slotOf(&IComponent::getRoutingInfo), slotOf(&IComponent::activateBus),
                     slotOf(&IComponent::setActive), slotOf(&IComponent::setState),
                     slotOf(&IComponent::getState)},
                    "IComponent");
    // Starting at 3 shows that this interface does not extend IComponent; process, seventh in the
    // list, is slot 9.
    expectSlotsFrom(
        3,
        {slotOf(&IAudioProcessor::setBusArrangements), slotOf(&IAudioProcessor::getBusArrangement),
         slotOf(&IAudioProcessor::canProcessSampleSize),
         slotOf(&IAudioProcessor::getLatencySamples), slotOf(&IAudioProcessor::setupProcessing),
         slotOf(&IAudioProcessor::setProcessing), slotOf(&IAudioProcessor::process),
         slotOf(&IAudioProcessor::getTailSamples)},
        "IAudioProcessor");
    expectSlotsFrom(3, {slotOf(&IProcessContextRequirements::getProcessContextRequirements)},
                    "IProcessContextRequirements");
    expectSlotsFrom(3,
                    {slotOf(&IParamValueQueue::getParameterId),
                     slotOf(&IParamValueQueue::getPointCount), slotOf(&IParamValueQueue::getPoint),
                     slotOf(&IParamValueQueue::addPoint)},
                    "IParamValueQueue");
    expectSlotsFrom(3,
                    {slotOf(&IParameterChanges::getParameterCount),
                     slotOf(&IParameterChanges::getParameterData),
                     slotOf(&IParameterChanges::addParameterData)},
                    "IParameterChanges");
    // Thirteen methods, slots 5 to 17. Names shared with IComponent do not share slots: setState
    // is 6 here and 12 there.
    expectSlotsFrom(
        5,
        {slotOf(&IEditController::setComponentState), slotOf(&IEditController::setState),
         slotOf(&IEditController::getState), slotOf(&IEditController::getParameterCount),
         slotOf(&IEditController::getParameterInfo),
         slotOf(&IEditController::getParamStringByValue),
         slotOf(&IEditController::getParamValueByString),
         slotOf(&IEditController::normalizedParamToPlain),
         slotOf(&IEditController::plainParamToNormalized),
         slotOf(&IEditController::getParamNormalized), slotOf(&IEditController::setParamNormalized),
         slotOf(&IEditController::setComponentHandler), slotOf(&IEditController::createView)},
        "IEditController");
    // In VST3 the host implements this one and the plug-in calls it, so the order matters in that
    // direction too.
    expectSlotsFrom(3,
                    {slotOf(&IComponentHandler::beginEdit), slotOf(&IComponentHandler::performEdit),
                     slotOf(&IComponentHandler::endEdit),
                     slotOf(&IComponentHandler::restartComponent)},
                    "IComponentHandler");
    expectSlotsFrom(3,
                    {slotOf(&IHostApplication::getName), slotOf(&IHostApplication::createInstance)},
                    "IHostApplication");
    expectSlotsFrom(3,
                    {slotOf(&IAttributeList::setInt), slotOf(&IAttributeList::getInt),
                     slotOf(&IAttributeList::setFloat), slotOf(&IAttributeList::getFloat),
                     slotOf(&IAttributeList::setString), slotOf(&IAttributeList::getString),
                     slotOf(&IAttributeList::setBinary), slotOf(&IAttributeList::getBinary)},
                    "IAttributeList");
    expectSlotsFrom(3,
                    {slotOf(&IMessage::getMessageID), slotOf(&IMessage::setMessageID),
                     slotOf(&IMessage::getAttributes)},
                    "IMessage");
    // In VST3 connect and disconnect take the same argument type, so swapping their declarations
    // would still compile; only the slots reveal it.
    expectSlotsFrom(3,
                    {slotOf(&IConnectionPoint::connect), slotOf(&IConnectionPoint::disconnect),
                     slotOf(&IConnectionPoint::notify)},
                    "IConnectionPoint");
    // Twelve methods, slots 3 to 14.
    expectSlotsFrom(3,
                    {slotOf(&IUnitInfo::getUnitCount), slotOf(&IUnitInfo::getUnitInfo),
                     slotOf(&IUnitInfo::getProgramListCount),
                     slotOf(&IUnitInfo::getProgramListInfo), slotOf(&IUnitInfo::getProgramName),
                     slotOf(&IUnitInfo::getProgramInfo), slotOf(&IUnitInfo::hasProgramPitchNames),
                     slotOf(&IUnitInfo::getProgramPitchName), slotOf(&IUnitInfo::getSelectedUnit),
                     slotOf(&IUnitInfo::selectUnit), slotOf(&IUnitInfo::getUnitByBus),
                     slotOf(&IUnitInfo::setUnitProgramData)},
                    "IUnitInfo");
    expectSlotsFrom(3,
                    {slotOf(&IProgramListData::programDataSupported),
                     slotOf(&IProgramListData::getProgramData),
                     slotOf(&IProgramListData::setProgramData)},
                    "IProgramListData");
}

} // namespace
