// The interface of an object that saves its properties into an XML property
// bag and restores them from it (see xml_property_bag.hpp): the bag calls
// WriteProperties when saving and ReadProperties when restoring, and the
// object calls the bag's write and read members for each property.
#pragma once

#include <string>

#include "runtime/object.hpp"

namespace toolbase {

class XMLPropertyBag;

// A virtual base, so that a class may implement this and other interfaces
// and still be one Object.
class IXMLPropertyBag : public virtual runtime::Object {
public:
  // The public name of the class. The object's element is named after it, so
  // stored documents load only under the same name.
  virtual std::string TypeName() const = 0;

  virtual void WriteProperties(XMLPropertyBag& PropertyBag) { (void)PropertyBag; }
  virtual void ReadProperties(XMLPropertyBag& PropertyBag) { (void)PropertyBag; }
};

}  // namespace toolbase
