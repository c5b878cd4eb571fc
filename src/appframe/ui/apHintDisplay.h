#pragma once

namespace qv {

// How long a hint (tooltip) stays visible, for every widget of the program
// that does not set a duration of its own. The toolkit has no
// application-wide setting, so an application event filter shows the hints.
void setHintDisplayTime(int milliseconds);
int getHintDisplayTime();

} // namespace qv
