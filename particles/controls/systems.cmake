# The area-spawning particle systems (splash and spray) and their readers.
target_sources(vx_particles_controls PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KVI_SplashPtclSys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemReaders.cpp)
