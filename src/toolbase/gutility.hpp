// GUtility, the utility library's global object: one per thread, reached
// without creating it, its members forwarding to the module routines of
// MUtility (which the library's own classes call directly):
//
//   GUtility.IncrementConnectionBusy("RunQuerySync");
//   const std::string scrambled = GUtility.EncryptUserPassword(password);
//
// It is assembled from one mixin per topic (gutility_<topic>.hpp). No two
// mixins may declare a member of the same name: the call would be ambiguous.
#pragma once

#include "toolbase/gutility_busy.hpp"
#include "toolbase/gutility_cdata.hpp"
#include "toolbase/gutility_errors.hpp"
#include "toolbase/gutility_flags.hpp"
#include "toolbase/gutility_forms.hpp"
#include "toolbase/gutility_history.hpp"
#include "toolbase/gutility_identity.hpp"
#include "toolbase/gutility_instance.hpp"
#include "toolbase/gutility_locale.hpp"
#include "toolbase/gutility_named_values.hpp"
#include "toolbase/gutility_password.hpp"
#include "toolbase/gutility_processes.hpp"
#include "toolbase/gutility_settings.hpp"
#include "toolbase/gutility_shared.hpp"
#include "toolbase/gutility_shutdown.hpp"
#include "toolbase/gutility_substitution.hpp"
#include "toolbase/gutility_text.hpp"
#include "toolbase/gutility_validators.hpp"
#include "toolbase/gutility_wildcards.hpp"

namespace toolbase {

class GUtilityClass : public GUtilityErrors,
                      public GUtilitySubstitution,
                      public GUtilityIdentity,
                      public GUtilityText,
                      public GUtilityCData,
                      public GUtilityBusy,
                      public GUtilityPassword,
                      public GUtilityProcesses,
                      public GUtilityWildcards,
                      public GUtilityFlags,
                      public GUtilityNamedValues,
                      public GUtilityHistory,
                      public GUtilityLocale,
                      public GUtilityShutdown,
                      public GUtilityShared,
                      public GUtilityForms,
                      public GUtilityValidators,
                      public GUtilitySettings,
                      // Further mixins go here, one "public GUtility<Topic>," line each.
                      public GUtilityInstance {};

inline thread_local GUtilityClass GUtility;

}  // namespace toolbase
