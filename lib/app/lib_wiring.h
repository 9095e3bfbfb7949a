// The wiring of the layers. A lower layer never names a higher one; where it
// must reach up, it takes a record of calls that this unit fills. It also
// registers every owner's device resource, in start-up order. LibInit runs
// it first of all; a test that drives the library without LibInit runs it
// itself. Running it again changes nothing.
#pragma once

namespace KXL {

void LibWire();

}  // namespace KXL
