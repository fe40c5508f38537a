// The shares rule (allotment.h): a pure function of the stakes, so the
// host's league day and the tests share one reading of it.
#include "league/allotment.h"

#include <algorithm>
#include <cmath>

namespace league {

double PotentialCap(const std::vector<double>& caps, double held) {
  double most = held;
  for (const double cap : caps) most = std::max(most, cap);
  return most;
}

double Room(double issued, const std::vector<BoardStake>& stakes) {
  double room = issued;
  for (const BoardStake& stake : stakes) room -= stake.potential;
  return std::max(room, 0.0);
}

std::vector<double> AllotStock(double issued, const std::vector<BoardStake>& stakes) {
  double free = issued;
  double parts = 0;
  for (const BoardStake& stake : stakes) {
    free -= stake.held;
    parts += stake.wants ? kWantWeight : 1;
  }
  free = std::max(std::floor(free), 0.0);
  std::vector<double> caps(stakes.size());
  std::vector<std::size_t> rising;  // boards whose part would take them above their potential
  for (std::size_t b = 0; b < stakes.size(); ++b) {
    const BoardStake& stake = stakes[b];
    const double part = std::floor(free * (stake.wants ? kWantWeight : 1) / parts);
    caps[b] = stake.held + part;
    if (caps[b] > stake.potential) rising.push_back(b);
  }
  std::stable_partition(rising.begin(), rising.end(),
                        [&](std::size_t b) { return stakes[b].wants; });
  double room = Room(issued, stakes);
  for (const std::size_t b : rising) {
    const double grant = std::min(caps[b] - stakes[b].potential, room);
    caps[b] = std::max(stakes[b].potential + grant, stakes[b].held);
    room -= grant;
  }
  return caps;
}

}  // namespace league
