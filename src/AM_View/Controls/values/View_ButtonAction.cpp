/*
 * Names a button action and derives its qualified id as a snapshot, so a renamed provider shows
 * only after setActionName runs again.
 */
#include "AM_View/Controls/values/View_ButtonAction.h"

#include "AM_View/Controls/values/View_AbstractButtonActionProvider.h"

View_ButtonAction::View_ButtonAction(View_AbstractButtonActionProvider* owner, const char* name,
                                     bool typeName)
    : provider(owner), useTypeName(typeName) {
    // Calls back into the owner, which must already be able to give its name.
    setActionName(name);
}

void View_ButtonAction::setActionName(const char* name) {
    actionName = name != nullptr ? name : "";
    const char* qualifier = provider == nullptr ? ""
                            : useTypeName       ? provider->getProviderTypeName()
                                                : provider->getProviderName();
    qualifiedId = std::string(qualifier != nullptr ? qualifier : "") + ":" + actionName;
}
