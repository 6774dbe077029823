#pragma once

#include <functional>
#include <string>

/**
    The process-wide parameter menu description text that the custom pages' parameter
    menus read: built once, by the first part editor that makes it.
*/
class ParameterMenuText
{
public:
    /** Stores make()'s text unless a text was built already; whether it built it. Any thread. */
    static bool buildOnce(const std::function<std::string()>& make);
    /** The text ("" until built). */
    static std::string get();
};
