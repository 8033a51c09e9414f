// The agent app check that other concerns run before they ask the agent.
#pragma once

// Installs the shipped agent app when the phone lacks it, and replaces one
// older than the lowest version accepted; outcomes are not reported.
void EnsureAgentAppInstalled();
