// The agent app on the phone, for features beside the connection's own threads.
#pragma once

// Installs the shipped agent app when the phone lacks it, and replaces one
// older than the lowest version accepted; failures are left to the agent's
// answers.
void EnsureAgentAppOnPhone();
