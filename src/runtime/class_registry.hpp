// The class registry: classes created by ProgID ("Askwire.CXML_Query"), as
// the platform's CreateObject found them. ProgIDs compare without regard to
// case. The registry serves the whole process; registering a ProgID again
// replaces its factory (a test can put a fake in place of a real class).
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace runtime {

class Object;

using ClassFactory = std::function<std::shared_ptr<Object>()>;

void RegisterClass(std::string_view progId, ClassFactory factory);

// Removes the class; nothing happens for an unknown ProgID.
void UnregisterClass(std::string_view progId);

// Whether a class is registered under `progId`.
bool IsClassRegistered(std::string_view progId);

// A new object of the class registered under `progId`. An unknown ProgID, or
// a factory that gives no object, raises 429 ("ActiveX component can't create
// object"); an error of the factory reaches the caller unchanged.
std::shared_ptr<Object> CreateObject(std::string_view progId);

}  // namespace runtime
