# The splash, spray, vortex and stream particle systems and their presets.
target_sources(vx_particles_controls PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KVI_SplashPtclSys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVI_VortexPtclSys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParticlePresets.cpp)
