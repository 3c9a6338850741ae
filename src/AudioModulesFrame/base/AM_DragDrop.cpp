/*
 * Keeps the items of a drag and settles which operation a drop performs. A Clipboard carries the
 * items and the operations their source allows; SessionCore owns it together with the receiver's
 * latest answer. selectDropOperation intersects a receiver's wishes with the allowed bits and
 * stores the choice, and toDropEffect turns such a bit into an effect for the window system.
 */
#include "AudioModulesFrame/base/AM_DragDrop.h"

namespace AM_Clipboard {

// The promiser is kept as a bare pointer and not owned, so it must outlive its use through the
// item.
Item::Item(Promiser* promiser, Type type) : type(type), promised(true), content(promiser) {}

Item::Item(Type type, PathList paths) : type(type), content(std::move(paths)) {}

Promiser* Item::getPromiser() const {
    Promiser* const* promiser = std::get_if<Promiser*>(&content);
    return promiser != nullptr ? *promiser : nullptr;
}

void Clipboard::clear() {
    items.clear();
    initiator = nullptr;
    allowedOperations = 0;
}

int32_t Clipboard::countPaths() const {
    int32_t count = 0;
    for (const auto& item : items)
        if (item->getItemClass() == kItemClassFile && item->getPaths() != nullptr)
            count += static_cast<int32_t>(item->getPaths()->size());
    return count;
}

} // namespace AM_Clipboard

namespace AM_DragDrop {

DropEffect toDropEffect(int32_t operation) {
    switch (operation) {
    case kOperationAny:
    case kOperationMove:
    case kOperationMoveLabel:
        return DropEffect::move;
    case kOperationCopy:
    case kOperationCopyLabel:
        return DropEffect::copy;
    case kOperationLink:
        return DropEffect::link;
    default:
        return DropEffect::none;
    }
}

int32_t allowedFromEffects(bool move, bool copy, bool link) {
    int32_t allowed = (move ? kOperationMove : 0) | (copy ? kOperationCopy : 0) | (link ? kOperationLink : 0);
    if (allowed != 0) allowed |= kOperationAny;
    return allowed;
}

SessionCore::SessionCore() : clipboard(std::make_unique<AM_Clipboard::Clipboard>()) {}

void SessionCore::reset() {
    clipboard->clear();
    state = idle;
    resetDropAction();
}

void SessionCore::resetDropAction() {
    if (!answer.actionText.empty()) descriptionChanged = true;
    answer = DropAction{};
}

void SessionCore::updateDropAction(const DropAction& next) {
    // The insert text counts only beside a non-empty action text, whose "%1" it fills. The
    // comparison must come before the assignment below, which overwrites the old texts.
    if (next.actionText != answer.actionText ||
        (!next.actionText.empty() && next.insertText != answer.insertText))
        descriptionChanged = true;
    answer = next;
}

int32_t selectDropOperation(DropAction& answer, Session& session, int32_t wanted, bool moveFirst) {
    static constexpr int32_t kCopyFirst[] = {kOperationCopy, kOperationMove, kOperationMoveLabel,
                                             kOperationCopyLabel, kOperationAny};
    static constexpr int32_t kMoveFirst[] = {kOperationMove, kOperationCopy, kOperationCopyLabel,
                                             kOperationMoveLabel, kOperationAny};
    SessionCore& core = session.getCore();
    const int32_t candidates = wanted & core.getClipboard().allowedOperations;
    const bool ctrl = (core.modifiers & kModifierCtrl) != 0;
    // With candidates 6 (move and copy) and moveFirst false this chooses 4, or 2 while Ctrl is
    // held. Bit 1 ends both orders, so it wins only when no listed concrete operation matches.
    const int32_t* order = moveFirst == ctrl ? kCopyFirst : kMoveFirst;
    int32_t chosen = 0;
    for (int32_t i = 0; i < 5 && chosen == 0; ++i)
        if ((candidates & order[i]) != 0) chosen = order[i];
    answer.operation = chosen;
    core.answer.operation = chosen;
    return chosen;
}

} // namespace AM_DragDrop
