#pragma once

#include <string>

class View_AbstractButtonActionProvider;
class View_ButtonActionClient;

// One named action a control offers to buttons (a table's "next Page", ...). Its qualified id is the
// provider's name (or its type name, with the type-name flag), ":" and the action's name; a button stores
// the provider's name and the action's name joined by "->". The provider owns its actions. [GUI thread]
class View_ButtonAction {
public:
    View_ButtonAction(View_AbstractButtonActionProvider* provider, const char* name, bool useTypeName);
    virtual ~View_ButtonAction() = default;
    // Carries the action out for the button `client`.
    virtual void perform(View_ButtonActionClient* client) = 0;

    // Stores `name` and builds the qualified id from the provider's current name.
    void setActionName(const char* name);
    const std::string& getActionName() const { return actionName; }
    const std::string& getQualifiedId() const { return qualifiedId; }
    View_AbstractButtonActionProvider* getProvider() const { return provider; }
    bool usesTypeName() const { return useTypeName; }

private:
    View_AbstractButtonActionProvider* provider;
    std::string qualifiedId;
    std::string actionName;
    bool useTypeName;
};
