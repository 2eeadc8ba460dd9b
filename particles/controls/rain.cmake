# The overlap sweep of the drop merging, the rain on glass with its rain routines, the Brownian
# animation and the fireflies.
target_sources(vx_particles_controls PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OverlapSweep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VX_RainOnGlass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVI_BrownAnimation.cpp)
