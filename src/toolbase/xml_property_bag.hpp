// The XML document in which objects save their properties and restore them:
// the persistent text form of profiles, application state values and the
// list-view and toolbar layouts.
//
//   toolbase::XMLPropertyBag out;                 // saving
//   out.SaveState(profiles);                      // calls profiles->WriteProperties(out)
//   std::string text = out.Contents();
//
//   toolbase::XMLPropertyBag in;                  // restoring
//   in.Contents(text);                            // "Invalid XML string" when not XML
//   in.RestoreState(profiles);                    // calls profiles->ReadProperties(in)
//
// The document is <PropertyBag> holding one element per saved object, named
// after its type name, with name="..." when saved under a name. Each property
// is a child element named after the property: plain text as element text,
// text holding "<" or ">" as a CDATA section, an empty, null or nothing value
// as an empty element with vartype="empty", "null" or "nothing", a byte array
// in Base64 with the data type attribute dt:dt="bin.base64" of the namespace
// urn:schemas-microsoft-com:datatypes, and an object implementing
// IXMLPropertyBag as a nested element named after its type name with
// name=<property name>. Values are written in the platform's text form
// (regional numbers and dates); WriteFloatProperty and WriteDateProperty give
// the server's fixed forms.
//
// Reading gives the element's text whatever the default's type; a missing
// element gives the default (for the float and date readers, the default
// itself, not its text read back). The markers read back as "".
//
// Errors: a value the document cannot hold (an array that is not of bytes, an
// object without a text form, text with characters XML cannot carry) raises
// the global usage error (gblUsageError, source
// "Utilities.XMLPropertyBag.WriteProperty"); so does text that is not XML
// given to Contents. Within the system both reach the caller as the
// initialisation error 0x800403E7 (see mutility_errors.hpp). Members that
// need a document or a current element raise 91 without one; names that are
// not XML names raise the DOM's 5.
//
// A bag belongs to its thread and serves one save or one restore.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/date.hpp"
#include "runtime/variant.hpp"
#include "runtime/xml.hpp"
#include "toolbase/ixml_property_bag.hpp"

namespace toolbase {

class XMLPropertyBag {
public:
  XMLPropertyBag() = default;

  void WriteFloatProperty(std::string_view PropertyName, double PropertyValue);
  void WriteDateProperty(std::string_view PropertyName, runtime::Date PropertyValue);
  // Appends one property element; writing a name twice leaves two elements.
  void WriteProperty(std::string_view PropertyName, const runtime::Variant& PropertyValue);

  float ReadFloatProperty(std::string_view PropertyName, double DefaultValue = 0);
  runtime::Date ReadDateProperty(std::string_view PropertyName, runtime::Date DefaultValue = {});
  // The element's text or Base64 bytes; DefaultValue when it is missing. A
  // DefaultValue implementing IXMLPropertyBag is filled in place from its
  // nested element (left as it is when there is none) and the result is Empty.
  runtime::Variant ReadProperty(std::string_view PropertyName, const runtime::Variant& DefaultValue = {});

  // Writes RootObject under <PropertyBag>, in the place of an earlier save of
  // the same type name (and name, when sName is not empty); nothing for none.
  void SaveState(const std::shared_ptr<IXMLPropertyBag>& RootObject, std::string_view sName = {});
  void SaveState(IXMLPropertyBag& RootObject, std::string_view sName = {});
  // Reads RootObject from its element; nothing when the document has none.
  void RestoreState(const std::shared_ptr<IXMLPropertyBag>& RootObject, std::string_view sName = {});
  void RestoreState(IXMLPropertyBag& RootObject, std::string_view sName = {});
  void DeleteObject(std::string_view sTypeName, std::string_view sName = {});

  // "" without a document.
  std::string Contents() const;
  // Replaces the document with the text parsed; on failure the bag holds an
  // empty document.
  void Contents(std::string_view xml);
  const std::shared_ptr<runtime::xml::Document>& Document() const noexcept { return document_; }
  // The element being read or written; Nothing outside a save or restore.
  const runtime::xml::Node& CurrentElement() const noexcept { return current_; }
  // The current element is kept.
  void Document(std::shared_ptr<runtime::xml::Document> document) noexcept { document_ = std::move(document); }

private:
  XMLPropertyBag(std::shared_ptr<runtime::xml::Document> document, runtime::xml::Node current)
      : document_(std::move(document)), current_(std::move(current)) {}

  const runtime::xml::Node& Current(std::string_view member) const;
  runtime::xml::Node NewChild(std::string_view name);
  runtime::xml::Node ChildNamed(std::string_view member, std::string_view name) const;

  std::shared_ptr<runtime::xml::Document> document_;
  runtime::xml::Node current_;
};

}  // namespace toolbase
