/*
 * Defines SecretStore's virtual destructor once, outside the header that declares it.
 */
#include "PersistenceKit/SecretStore.h"

namespace kelvo {

SecretStore::~SecretStore() = default;

} // namespace kelvo
