#pragma once

#include <vector>

class View_ButtonAction;

// What a control that offers button actions implements (returned by its getButtonActionProvider): its
// actions, and the names that qualify them. [GUI thread]
class View_AbstractButtonActionProvider {
public:
    virtual ~View_AbstractButtonActionProvider() = default;
    // Appends the provider's actions to `list`.
    virtual void getButtonActions(std::vector<View_ButtonAction*>& list) = 0;
    // The provider's instance name (its control's name) and its type name.
    virtual const char* getProviderName() = 0;
    virtual const char* getProviderTypeName() = 0;
};
